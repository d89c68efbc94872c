/*
 * Tenant form of the document dialog: owners come from dm1->cli, named by Nombre, and documents
 * from dm1->dclientes.
 */
#include "clidlg2.h"

#include "shell/datos.h"

Tdlgcli2::Tdlgcli2(QWidget *parent)
    : TDlgDocumento(Propietario::Inquilino, dm1->dclientes, dm1->cli, QStringLiteral("Nombre"),
                    QStringLiteral("Documentos asociados a inquilinos"), parent)
{
}
