// The rights check every browse window, bar item and record button asks.
#pragma once

#include <QString>

// True when user usuario holds right letra ("V", "M", "B", "F", "E" or "I")
// for the option titled titulo: the title "Usuarios" always; otherwise the
// title must be a Titulo of opciones.db (exact text) and the user's row of
// derechos.DB for that option must hold exactly "S" in the letter's field.
// A refusal shows " Acceso denegado ". Rights are read at every call.
bool tienederecho(int usuario, const QString &titulo, const QString &letra);

// The same answer without any message.
bool consultaderecho(int usuario, const QString &titulo, const QString &letra);
