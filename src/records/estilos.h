// The settings the supplier and contact dialogs read at creation (the
// pager's style) and the web addresses their image opens.
#pragma once

#include "forms/pagerstyle.h"

#include <QString>
#include <QUrl>

#include <optional>

// The program folder: $NUVRARENT_HOME, else the folder of the program file.
// No trailing "/".
QString carpetaprogramaregistros();

// [Estilos] Estilo of a settings file; 0 when the file or the key is
// missing or the value is not a number.
int leerestilo(const QString &ficheroini);

// The pager style of an "Estilo" value 0 to 9; none for any other value.
std::optional<PagerStyle> estilopaginas(int valor);

// The supplier dialog's style from the program folder's "nuvrarents.ini":
// values outside 0 to 9 give the dialog's own style (Office 2007 silver).
PagerStyle estiloproveedores(const QString &carpetaprograma);
// The contact dialog's style from "pelmo.ini" of the program folder; none
// (the dialog keeps its designed style) for values outside 0 to 9.
std::optional<PagerStyle> estilocontactos(const QString &carpetaprograma);

// The address a web box's text stands for: http, https and mailto
// addresses as typed, a bare host ("www.ejemplo.es") as http; an empty
// URL for anything else (other schemes, local files, blanks).
QUrl direccionweb(const QString &texto);

// Opens the text of a web box with the desktop's handler when it is an
// address direccionweb accepts; anything else opens nothing and reports
// nothing. True when it was handed to the desktop.
bool visitarweb(const QString &texto);
