/*
 * Builds the paths of the two settings files and reads the print settings from the machine's file.
 * It also reads or stores the working company in the program folder's file. ajustesimpresion()
 * holds the one shared copy the rest of the program reads.
 */
#include "ajustes.h"

#include "carpetas.h"
#include "ficheroini.h"

#include <QDir>

namespace {

const QString General = QStringLiteral("General");

} // namespace

QString ficheroiniwindows()
{
    // dirwindows() returns no trailing separator, so one is added here.
    return dirwindows() + QLatin1Char('/') + QLatin1String(nombreficheroini);
}

QString ficheroiniprograma(const QString &carpetaprograma)
{
    return QDir(carpetaprograma).filePath(QLatin1String(nombreficheroini));
}

AjustesImpresion &ajustesimpresion()
{
    // A function-local static: one instance for the whole program, created on the first call.
    static AjustesImpresion ajustes;
    return ajustes;
}

AjustesImpresion leeajustesimpresion(const IniFile &ini)
{
    AjustesImpresion a;
    a.impresorafacturas = ini.readString(QStringLiteral("Impresoras"), QStringLiteral("Facturas"));
    a.impresoralistados = ini.readString(QStringLiteral("Impresoras"), QStringLiteral("Listados"));
    a.previsualizar = leeprevisualizar(ini);
    a.papellistados = ini.readInteger(QStringLiteral("Listados"), QStringLiteral("Papel"), 0);
    // Only custom paper (2) reads a size, defaulting to 210 by 297 mm; for 0 or 1 both stay 0.
    if (a.papellistados == 2) {
        a.anchopapel = ini.readInteger(QStringLiteral("Listados"), QStringLiteral("Ancho"), 210);
        a.altopapel = ini.readInteger(QStringLiteral("Listados"), QStringLiteral("Alto"), 297);
    }
    a.usarbandejas = ini.readBool(General, QStringLiteral("Usar_bandejas"), false);
    if (a.usarbandejas) {
        a.bandejafacturas = ini.readInteger(General, QStringLiteral("Bandeja_Facturas"), 0);
        a.bandejarecibos = ini.readInteger(General, QStringLiteral("Bandeja_Recibos"), 0);
    }
    return a;
}

bool leeprevisualizar(const IniFile &ini)
{
    // The default comes from the struct, so a missing key and a fresh AjustesImpresion agree
    // (true).
    return ini.readBool(QStringLiteral("Impresion"), QStringLiteral("Visualizar"), AjustesImpresion().previsualizar);
}

AjustesImpresion leeajustesimpresion(const QString &fichero)
{
    const IniFile ini(fichero);
    return leeajustesimpresion(ini);
}

QString leeempresatrabajo(const QString &carpetaprograma)
{
    const IniFile ini(ficheroiniprograma(carpetaprograma));
    return ini.readString(General, QStringLiteral("Empresa"));
}

void guardaempresatrabajo(const QString &carpetaprograma, const QString &codigo)
{
    IniFile ini(ficheroiniprograma(carpetaprograma));
    ini.writeString(General, QStringLiteral("Empresa"), codigo);
    ini.save();
}
