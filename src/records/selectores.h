// The pickers the record and invoice windows open:
// each clears its picker result, runs the reference table's browse as a
// picker and answers whether a row was picked (the table then stands on it).
#pragma once

bool elegirtipodocumento();    // Tbrwtipod, seltipod
bool elegirtipoincidencia();   // Tbrwtinciden, seltinciden
bool elegirtipoproveedor();    // Tbrwtipop, seltipop
bool elegirtipocontacto();     // Tbrwtipocon, seltipocon
bool elegirformapago();        // Tbrwfpag, selfpago
bool elegirproveedor();        // Tbrwprov, selproveedor
bool elegirinquilino();        // Tbrwcli, selcliente
bool elegirinmueble();         // Tbrwvivien, selinmueble
bool elegirconcepto();         // Tbrwfam, selconcepto
