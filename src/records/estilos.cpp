/*
 * Reads the program folder and the pager-style setting of two dialogs, and checks a web box's text
 * before the desktop opens it. estiloproveedores and estilocontactos both read "Estilo" through
 * leerestilo and map it with the same ten-entry table in estilopaginas. They differ only in the
 * file they read and in what an out-of-range value gives. visitarweb hands the desktop nothing but
 * a non-empty result of direccionweb.
 */
#include "estilos.h"

#include "common/ficheroini.h"
#include "forms/uiservices.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

QString carpetaprogramaregistros()
{
    const QString programa = QString::fromLocal8Bit(qgetenv("NUVRARENT_HOME"));
    // cleanPath also removes any trailing "/" of the environment value.
    return QDir::cleanPath(programa.isEmpty() ? QCoreApplication::applicationDirPath() : programa);
}

int leerestilo(const QString &ficheroini)
{
    const IniFile ini(ficheroini);
    return ini.readInteger(QStringLiteral("Estilos"), QStringLiteral("Estilo"), 0);
}

std::optional<PagerStyle> estilopaginas(int valor)
{
    static const PagerStyle estilos[] = {
        PagerStyle::Office2007Luna,   PagerStyle::Office2007Obsidian, PagerStyle::Office2003Blue,
        PagerStyle::Office2003Olive,  PagerStyle::Office2003Silver,   PagerStyle::WindowsXP,
        PagerStyle::Office2007Silver, PagerStyle::Office2003Classic,  PagerStyle::WindowsVista,
        PagerStyle::Windows7,
    };
    // The array has ten entries, 0 to 9. For example, 3 gives Office2003Olive, while -1 or 10 give
    // no style.
    if (valor < 0 || valor > 9)
        return std::nullopt;
    return estilos[valor];
}

PagerStyle estiloproveedores(const QString &carpetaprograma)
{
    const int valor = leerestilo(QDir(carpetaprograma).filePath(QStringLiteral("nuvrarents.ini")));
    return estilopaginas(valor).value_or(PagerStyle::Office2007Silver);
}

std::optional<PagerStyle> estilocontactos(const QString &carpetaprograma)
{
    return estilopaginas(leerestilo(QDir(carpetaprograma).filePath(QStringLiteral("pelmo.ini"))));
}

QUrl direccionweb(const QString &texto)
{
    const QString t = texto.trimmed();
    if (t.isEmpty() || t.contains(QRegularExpression(QStringLiteral("\\s"))))
        return {};
    static const QRegularExpression esquema(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    const auto m = esquema.match(t);
    QUrl url;
    if (m.hasMatch()) {
        const QString s = m.captured(1).toLower();
        if (s != QLatin1String("http") && s != QLatin1String("https") && s != QLatin1String("mailto"))
            return {};
        url = QUrl(t, QUrl::StrictMode);
        if (s == QLatin1String("mailto"))
            return url.isValid() && !url.path().isEmpty() ? url : QUrl();
    } else {
        // A bare host, as typed in an address box: "www.ejemplo.es/ruta".
        if (t.startsWith(QLatin1Char('/')) || t.startsWith(QLatin1Char('\\')) || t.startsWith(QLatin1Char('.')))
            return {};
        url = QUrl(QStringLiteral("http://") + t, QUrl::StrictMode);
    }
    if (!url.isValid() || url.host().isEmpty()
        || (!url.host().contains(QLatin1Char('.')) && url.host() != QLatin1String("localhost")))
        return {};
    return url;
}

bool visitarweb(const QString &texto)
{
    const QUrl url = direccionweb(texto);
    if (url.isEmpty())
        return false;
    return uiServices().shellOpen(url.toString(QUrl::FullyEncoded));
}
