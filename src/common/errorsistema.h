// Spanish reasons for the failures of the system calls on files, so that a
// message never ends in the system's English text.
#pragma once

#include <QString>

// The reason for the system error number numero ("el nombre es demasiado
// largo", "no queda espacio en el disco", ...).
QString textoerrorsistema(int numero);
