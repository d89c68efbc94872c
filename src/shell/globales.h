// Program-wide variables through which the windows hand values to each
// other: the lookup flag and the picker results, the log-in's user, the
// option title the rights apply to, the flags of the keyboard rules and the
// numbers a window hands to the dialog it opens.
#pragma once

#include <QString>

// The next browse window opens as a modal picker; its creation clears it.
extern bool modoseleccion;
// The last key in a one-line edit was Enter / Esc (set by the keyboard rules).
extern bool pulsadoenter;
extern bool pulsadoescape;
// usuarios.Codigo of the logged-in user.
extern int usuarioactual;
// Option title of the window whose rights apply.
extern QString tituloopcion;
// A code or line number a window hands to the dialog it opens; also a work counter.
extern double siguientenumero;
// The invoice window was opened for a new invoice.
extern bool facturanueva;
// Values of the last saved supplier invoice.
extern double ultproveedor, ultgrupo, ultfpago, ultre1, ultre2, ultre3;

// Picker results: 0 (or empty) means nothing picked.
extern double selcliente;      // tenant code (Tbrwcli)
extern double selinmueble;     // property code (Tbrwvivien)
extern double selproveedor;    // supplier code (Tbrwprov)
extern double selconcepto;     // billing concept (Tbrwfam)
extern double selfpago;        // payment form (Tbrwfpag)
extern double selgrupo;        // expense group (Tbrwcongi)
extern QString selinforme;     // report or template file name (Tbrwrepor, Tbrwplantillas)
extern double selplantilla;    // template code (Tbrwplantillas)
extern QString selfichero;     // report file picked in or handed by Tbrwreport
extern QString seltitulo;
extern QString titulodef;
extern double seltipov;        // reference codes of the reference windows
extern QString seltipod;
extern double selnacio;
extern double selprofes;
extern double seltinciden;
extern double seltipop;
extern double seltipocon;
extern double selcontacto;
extern QString selcuenta;      // own account code (Tbrwcuent)
extern QString selcp;          // postal-code search result
extern QString selprovincia;
extern QString selpoblacion;
extern QString selcalle;
