// Whether a program has a data folder open: the in-use marker a company
// folder carries, or the folder-open mark that every program holds on the
// lock file of any data folder whose database it has open (the shared one
// included).
#pragma once

#include <QString>

// True when some program holds the data folder carpeta open.
bool empresaabierta(const QString &carpeta);
