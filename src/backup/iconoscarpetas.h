// The icons of the folder lists of the backup window.
#pragma once

class QFileSystemModel;

// Gives model an icon provider that shows the style's folder icon for every
// entry and asks the desktop's icon theme for nothing. Qt's own provider
// looks the theme up from the model's reading thread as well as from the
// window's, and two lookups at once can bring the program down.
void iconoscarpetas(QFileSystemModel *model);
