// Whether a program has a company open: the shared lock that the letting
// program holds on the in-use marker of the company folder it works in.
#pragma once

#include <QString>

// True when some program holds the company folder carpeta open.
bool empresaabierta(const QString &carpeta);
