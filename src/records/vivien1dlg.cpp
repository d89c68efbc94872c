/*
 * Sets up the generic document dialog for properties: owner kind Vivienda, documents in
 * dm1->dvivien belonging to dm1->vivien records, the Descipcion field and the window title.
 */
#include "vivien1dlg.h"

#include "shell/datos.h"

Tdlgvivien1::Tdlgvivien1(QWidget *parent)
    : TDlgDocumento(Propietario::Vivienda, dm1->dvivien, dm1->vivien, QStringLiteral("Descipcion"),
                    QStringLiteral("Documentos asociados a viviendas"), parent)
{
}
