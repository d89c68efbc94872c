/*
 * Maps the CD writing options between an opcionescd struct and the [Options] section of MCDB.ini,
 * kept in the dirwindows() folder. Reading takes each field's current value as the default for its
 * key, so a missing key keeps what the struct already holds. Writing sets every key, including
 * Bootable, which is never read back. The caller opens the IniFile before these calls and saves it
 * afterwards.
 */
#include "opcionescd.h"

#include "common/carpetas.h"
#include "common/ficheroini.h"

namespace {
// Both functions use this section name, so reading and writing always address the same [Options]
// block.
const QString seccion = QStringLiteral("Options");
}

QString ficheromcdb()
{
    return dirwindows() + QStringLiteral("/MCDB.ini");
}

void leermcdbini(const IniFile &ini, opcionescd &o)
{
    o.archivarsolo = ini.readBool(seccion, QStringLiteral("ArchiveFiles"), o.archivarsolo);
    o.importarsesion = ini.readBool(seccion, QStringLiteral("ImportSession"), o.importarsesion);
    // The text is upper-cased before it is compared, so "checked" reads as Checked; any other
    // text, such as "yes", reads as Unchecked.
    const QString camino = ini.readString(seccion, QStringLiteral("SavePath")).toUpper();
    o.guardarcamino = camino == QLatin1String("GRAYED")    ? Qt::PartiallyChecked
                      : camino == QLatin1String("CHECKED") ? Qt::Checked
                                                           : Qt::Unchecked;
    o.cerrarpista = ini.readBool(seccion, QStringLiteral("CloseTrack"), o.cerrarpista);
    o.cerrardisco = ini.readBool(seccion, QStringLiteral("CloseDisc"), o.cerrardisco);
    o.sacardisco = ini.readBool(seccion, QStringLiteral("EjectDisc"), o.sacardisco);
    o.verarchivos = ini.readBool(seccion, QStringLiteral("ShowFiles"), o.verarchivos);
    o.joliet = ini.readBool(seccion, QStringLiteral("JolietFS"), o.joliet);
    o.pruebaescritura = ini.readBool(seccion, QStringLiteral("TestWrite"), o.pruebaescritura);
    o.opc = ini.readBool(seccion, QStringLiteral("PerformOPC"), o.opc);
    o.isorapido = ini.readBool(seccion, QStringLiteral("QuickSaveISO"), o.isorapido);
    // SessionNo is read only when the ImportSession just read is set; otherwise the session is
    // forced to 0, so no session number survives with import switched off.
    if (o.importarsesion)
        o.sesionimportar = ini.readInteger(seccion, QStringLiteral("SessionNo"), o.sesionimportar);
    else
        o.sesionimportar = 0;
    o.importarsesion = ini.readBool(seccion, QStringLiteral("ImportSession"), o.importarsesion);
    o.imagenarranque = ini.readString(seccion, QStringLiteral("BootImage"), o.imagenarranque);
    o.etiquetavolumen = ini.readString(seccion, QStringLiteral("VolumeLable"), o.etiquetavolumen);
    o.cache = ini.readInteger(seccion, QStringLiteral("CacheSize"), o.cache);
    // The session field text is rebuilt from the number, so saving right after loading writes the
    // same number back, or "0" when import is off.
    o.textosesion = QString::number(o.sesionimportar);
}

void escribirmcdbini(IniFile &ini, const opcionescd &o)
{
    ini.writeBool(seccion, QStringLiteral("ArchiveFiles"), o.archivarsolo);
    ini.writeBool(seccion, QStringLiteral("ImportSession"), o.importarsesion);
    // Unchecked is written as an empty value, which leermcdbini reads back as Unchecked.
    ini.writeString(seccion, QStringLiteral("SavePath"),
                    o.guardarcamino == Qt::PartiallyChecked ? QStringLiteral("GRAYED")
                    : o.guardarcamino == Qt::Checked        ? QStringLiteral("CHECKED")
                                                            : QString());
    ini.writeBool(seccion, QStringLiteral("CloseTrack"), o.cerrarpista);
    ini.writeBool(seccion, QStringLiteral("CloseDisc"), o.cerrardisco);
    ini.writeBool(seccion, QStringLiteral("EjectDisc"), o.sacardisco);
    ini.writeBool(seccion, QStringLiteral("ShowFiles"), o.verarchivos);
    ini.writeBool(seccion, QStringLiteral("JolietFS"), o.joliet);
    ini.writeBool(seccion, QStringLiteral("TestWrite"), o.pruebaescritura);
    ini.writeBool(seccion, QStringLiteral("PerformOPC"), o.opc);
    ini.writeBool(seccion, QStringLiteral("QuickSaveISO"), o.isorapido);
    // SessionNo comes from the typed text, not from sesionimportar, so an edit the user has not
    // yet turned into a number is still saved.
    ini.writeString(seccion, QStringLiteral("SessionNo"), o.textosesion);
    ini.writeString(seccion, QStringLiteral("BootImage"), o.imagenarranque);
    ini.writeString(seccion, QStringLiteral("VolumeLable"), o.etiquetavolumen);
    ini.writeInteger(seccion, QStringLiteral("CacheSize"), o.cache);
    // Bootable has no matching read in leermcdbini.
    ini.writeBool(seccion, QStringLiteral("Bootable"), o.arranque);
}
