// Start-up of the letting program: the single-instance guard, the folders the
// rest of the program uses, the clean-up of stale lock files and the engine's
// network control folder, then the main window and its data modules.
#pragma once

#include <QString>

// Program-wide folders. The program folder ends with "/"; the others do not.
extern QString carpetaprograma;     // $NUVRARENT_HOME, else the folder of the program file
extern QString carpetafotos;        // carpetaprograma + "fotos/"
extern QString carpetadocs;         // carpetaprograma + "docs/"
extern QString carpetaprogramaunc;  // the program folder as the engine names it, no trailing "/"
extern QString carpetaappdata;      // the user's application-data folder
extern QString carpetatemporal;     // carpetaappdata + "/tmp_nuvrarents"

// The report folder (carpetaprograma + "report/": report files and
// templates) and the export folder (carpetaprograma + "exportar/": invoice
// PDFs), each created when missing; both end with "/".
QString carpetareport();
QString carpetaexportar();

// The program's own name, used in its messages.
QString nombreaplicacion();

// Single-instance guard: an exclusive lock, held by the operating system for
// the life of the process, on "nuvrarents.lock" in the user's runtime folder.
enum class Instancia {
    Unica,           // this process holds the lock
    YaEjecutandose,  // another process holds it
    Error,           // the lock file cannot be created
};
// Takes the lock (once per process; later calls answer from the first).
// folder: the runtime folder to use; empty for the standard one.
Instancia adquiereinstancia(const QString &folder = QString());
// Lets the lock go (tests).
void liberainstancia();

// Sets carpetaprograma, carpetafotos and carpetadocs.
void fijacarpetaprograma();
// Sets carpetaappdata, carpetatemporal (created when missing) and
// carpetaprogramaunc. Throws NuvraError("Error creando directorio temporal
// de la aplicación") when the temporary folder can be neither found nor
// created.
void prepararcarpetas();
// Removes the stale "*.lck" files of every sub-folder of the program folder
// and of the temporary folder (a lock a live program holds is never
// removed), activates the engine session and makes its network control
// folder the program folder when it differs. Throws NuvraError("Error al
// cconfigurar motor de base de datos") when the engine cannot be set up.
void prepararmotor();

// Creates what the shared folder lacks, so that a new (or empty) program
// folder starts: its tables with the rows the program ships. Rows already
// there are never touched. Throws NuvraError("No se pueden crear las tablas
// de la carpeta ...") with the cause when the folder cannot be written.
void preparacarpetacompartida();

// Ends the program: every loop ends and terminado() turns true, so that the
// start-up and the windows' handlers start no further work.
void terminaprograma(int exitCode = 0);
bool terminado();
int codigosalida();
// Clears the ended state (tests).
void reiniciaterminado();

// The whole entry sequence on the running application object; returns the
// exit code. Each failure shows its message and returns non-zero before any
// window is created.
int arrancar();
