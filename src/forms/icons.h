// Icons from the desktop's icon theme, by their freedesktop names, so that
// the programs look like the desktop they run on. Without a desktop session
// (no theme of its own) the Tango theme installed with the programs is used,
// and it also fills in what the desktop's theme lacks.
#pragma once

#include <QIcon>
#include <QString>

// The theme shipped with the programs (Debian's tango-icon-theme).
extern const char *const kFallbackIconTheme;

// Sets the theme up once: the desktop's when it has one, the fallback theme
// otherwise and behind it.
void setUpIconTheme();

// The theme's icon of that name, else the one of fallbackName (empty: none).
QIcon themeIcon(const QString &name, const QString &fallbackName = QString());
