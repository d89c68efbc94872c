// The CD writing options kept in MCDB.ini, section [Options].
#pragma once

#include <QString>
#include <Qt>

class IniFile;

// Values read from and written to MCDB.ini. The defaults are the writer's
// settings at start; a key missing from the file leaves the current value,
// except SavePath, which then reads as unchecked.
struct opcionescd {
    bool archivarsolo = false;       // ArchiveFiles: only files with the archive mark
    bool importarsesion = false;     // ImportSession
    int sesionimportar = 0;          // SessionNo when ImportSession is set, else 0
    Qt::CheckState guardarcamino = Qt::PartiallyChecked; // SavePath: "GRAYED", "CHECKED" or empty
    bool cerrarpista = true;         // CloseTrack
    bool cerrardisco = false;        // CloseDisc
    bool sacardisco = false;         // EjectDisc
    bool verarchivos = false;        // ShowFiles
    bool joliet = true;              // JolietFS
    bool pruebaescritura = false;    // TestWrite
    bool opc = true;                 // PerformOPC
    bool isorapido = false;          // QuickSaveISO
    QString imagenarranque;          // BootImage
    QString etiquetavolumen = QStringLiteral("COPIAS SEGURIDAD"); // VolumeLable
    int cache = 4194304;             // CacheSize, bytes
    bool arranque = false;           // Bootable (written only)
    QString textosesion;             // the session number field, as typed (written as SessionNo)
};

// Path of MCDB.ini: the per-user settings folder.
QString ficheromcdb();

// Reads [Options] in the order the writer applies them.
void leermcdbini(const IniFile &ini, opcionescd &opciones);
// Writes every key of [Options] (booleans as 1 and 0); the caller saves.
void escribirmcdbini(IniFile &ini, const opcionescd &opciones);
