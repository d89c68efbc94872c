/*
 * Sets up the Qt icon theme once per process and looks icons up through it. themeIcon calls
 * setUpIconTheme itself, so no separate start-up call is needed. The desktop's theme name is kept
 * unless it is empty or hicolor, and the fallback theme stands behind every lookup.
 */
#include "icons.h"

#include <QDir>

const char *const kFallbackIconTheme = "Tango";

void setUpIconTheme()
{
    static bool done = false;
    // A function-local static makes every call after the first return at once.
    if (done)
        return;
    done = true;
    const QString fallback = QString::fromLatin1(kFallbackIconTheme);
    // The system's icon folder, also where the environment names no data
    // folders of its own.
    QStringList paths = QIcon::themeSearchPaths();
    const QString system = QStringLiteral("/usr/share/icons");
    if (!paths.contains(system) && QDir(system).exists())
        paths << system;
    QIcon::setThemeSearchPaths(paths);
    const QString desktop = QIcon::themeName();
    if (desktop.isEmpty() || desktop == QLatin1String("hicolor"))
        QIcon::setThemeName(fallback);
    QIcon::setFallbackThemeName(fallback);
}

QIcon themeIcon(const QString &name, const QString &fallbackName)
{
    setUpIconTheme();
    QIcon icon = QIcon::fromTheme(name);
    // The second name is tried only when the first gives a null icon and a second name was given.
    if (icon.isNull() && !fallbackName.isEmpty())
        icon = QIcon::fromTheme(fallbackName);
    return icon;
}
