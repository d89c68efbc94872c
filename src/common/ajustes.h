// Print settings of the machine and the working company of the program
// folder, as read at start-up from the two "nuvrarents.ini" settings files.
#pragma once

#include <QString>

class IniFile;

// File name of both settings files (the machine's one in dirwindows(), the
// program folder's one beside the data folders).
inline constexpr char nombreficheroini[] = "nuvrarents.ini";

// Path of the machine's settings file: dirwindows() + "/nuvrarents.ini".
QString ficheroiniwindows();
// Path of the program folder's settings file.
QString ficheroiniprograma(const QString &carpetaprograma);

// The program-wide print settings that the printing code reads.
struct AjustesImpresion {
    QString impresorafacturas;   // printer for invoices and receipts, empty = default
    QString impresoralistados;   // printer for listings, empty = default
    bool previsualizar = true;   // preview before printing
    int papellistados = 0;       // listing paper: 0 A4, 1 Letter, 2 custom
    int anchopapel = 0;          // custom paper width in mm (0 unless papellistados is 2)
    int altopapel = 0;           // custom paper height in mm (0 unless papellistados is 2)
    bool usarbandejas = false;   // use printer trays
    int bandejafacturas = 0;     // tray for invoices (0 unless usarbandejas)
    int bandejarecibos = 0;      // tray for receipts (0 unless usarbandejas)
};

// The print settings held for the whole program; filled at start-up and
// updated by the printer settings windows.
AjustesImpresion &ajustesimpresion();

// Reads the print settings from the machine's settings file in the start-up
// order: [Impresoras] Facturas, Listados; [Impresion] Visualizar; [Listados]
// Papel, then Ancho and Alto only for custom paper; [General] Usar_bandejas,
// then Bandeja_Facturas and Bandeja_Recibos only when trays are used.
AjustesImpresion leeajustesimpresion(const IniFile &ini);
AjustesImpresion leeajustesimpresion(const QString &fichero);

// [Impresion] Visualizar: preview before printing, on when the key is
// missing. The start-up and the printer settings both read it here, so that
// opening and closing the settings never changes it.
bool leeprevisualizar(const IniFile &ini);

// [General] Empresa of the program folder's settings file: the code of the
// working company, empty when none is stored.
QString leeempresatrabajo(const QString &carpetaprograma);
// Stores the working company's code in [General] Empresa, leaving every
// other key of the file as it was. Throws NuvraError when it cannot be saved.
void guardaempresatrabajo(const QString &carpetaprograma, const QString &codigo);
