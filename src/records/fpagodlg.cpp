/*
 * Builds the payment-form record dialog on dm1->fpago and keeps its parameter boxes in step with
 * the kind of deferment. A radio group writes "F", "P" or "Z" into Tipo, and on each click and
 * each show aplicartipo enables only that kind's boxes. On an accepted close, the bound edits are
 * pushed into the record first. The instalments box is then checked through TCampoValidado, which
 * calls motivoplazos. The free function compruebaplazos raises an error for a schedule whose count
 * lies outside 1..maximoplazos.
 */
#include "fpagodlg.h"

#include "campovalidado.h"

#include "shell/datos.h"

#include "common/errores.h"
#include "forms/application.h"
#include "forms/uiservices.h"

#include "engine/engineerror.h"
#include "engine/field.h"
#include "engine/table.h"
#include "forms/dbcheckbox.h"
#include "forms/dbedit.h"
#include "forms/dbradiogroup.h"

#include <QButtonGroup>
#include <QDialog>

#include <cmath>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

Tdlgfpago::Tdlgfpago(QWidget *parent)
    : TDlgRegistro(dm1->fpago, parent)
{
    setWindowTitle(QStringLiteral("Formas de pago"));
    DBEdit *codigo = TDlgRegistro::caja(QStringLiteral("Codigo"), false, 3);
    codigo->setObjectName(QStringLiteral("codigo"));
    codigo->setMaximumWidth(codigo->fontMetrics().averageCharWidth() * 12);
    DBEdit *nombre = TDlgRegistro::caja(QStringLiteral("Nombre"));
    nombre->setObjectName(QStringLiteral("nombre"));

    tipo = new DBRadioGroup(QStringLiteral(" Tipo de aplazamiento "));
    tipo->setObjectName(QStringLiteral("tipo"));
    // Labels and stored letters pair by index: the first button stores "F", the second "P", the
    // third "Z".
    tipo->setItems({QStringLiteral("Importe fijo"), QStringLiteral("Importe porcentual"),
                    QStringLiteral("Pagos a plazos")},
                   {QStringLiteral("F"), QStringLiteral("P"), QStringLiteral("Z")}, 3);
    tipo->setDataset(tabla());
    tipo->setFieldName(QStringLiteral("Tipo"));
    // After the group has written the letter into the field.
    if (auto *grupo = tipo->findChild<QButtonGroup *>())
        connect(grupo, &QButtonGroup::idClicked, this, &Tdlgfpago::tipoClick);

    auto numero = [this](const QString &campo, const QString &nombrecontrol) {
        DBEdit *e = TDlgRegistro::caja(campo);
        e->setObjectName(nombrecontrol);
        e->setMaximumWidth(e->fontMetrics().averageCharWidth() * 12);
        return e;
    };
    maplazado = numero(QStringLiteral("Importefijo"), QStringLiteral("maplazado"));
    mdias = numero(QStringLiteral("Dias"), QStringLiteral("mdias"));
    mplazos = numero(QStringLiteral("Plazos"), QStringLiteral("mplazos"));
    // Builds five percent/day pairs; k = 0 binds Porcenapla1 and Diasapla1 to the boxes named
    // mapla1 and mdias1.
    for (int k = 0; k < 5; ++k) {
        mapla[k] = numero(QStringLiteral("Porcenapla%1").arg(k + 1), QStringLiteral("mapla%1").arg(k + 1));
        mdiasapla[k] = numero(QStringLiteral("Diasapla%1").arg(k + 1), QStringLiteral("mdias%1").arg(k + 1));
    }
    contable = TDlgRegistro::caja(QStringLiteral("Contable"));
    contable->setObjectName(QStringLiteral("contable"));
    caja = new DBCheckBox(QStringLiteral("Añadir a caja"), tabla(), QStringLiteral("Caja"));
    caja->setObjectName(QStringLiteral("caja"));

    auto *grid = new QGridLayout(cuerpo());
    grid->setContentsMargins(12, 12, 12, 12);
    auto fila = [grid](int row, int col, const QString &texto, QWidget *campo) {
        auto *l = new QLabel(texto);
        l->setBuddy(campo);
        grid->addWidget(l, row, col);
        grid->addWidget(campo, row, col + 1);
    };
    fila(0, 0, QStringLiteral("Código"), codigo);
    fila(1, 0, QStringLiteral("Nombre"), nombre);
    // Places the name box again, now spanning columns 1 to 4, so it takes the row's width while
    // its label stays in column 0.
    grid->addWidget(nombre, 1, 1, 1, 4);
    grid->addWidget(tipo, 2, 0, 1, 5);
    fila(3, 0, QStringLiteral("Importe aplazado"), maplazado);
    fila(3, 2, QStringLiteral("Días"), mdias);
    fila(4, 0, QStringLiteral("NºPlazos"), mplazos);
    // Rows 5 to 9 hold the five pairs: the percent in columns 0–1 and the days in columns 2–3. Row
    // 10 takes the account and cash flag, and row 11 takes the spare height.
    for (int k = 0; k < 5; ++k) {
        fila(5 + k, 0, QStringLiteral("Aplazamiento #%1 %").arg(k + 1), mapla[k]);
        fila(5 + k, 2, QStringLiteral("Días  aplazamiento #%1").arg(k + 1), mdiasapla[k]);
    }
    fila(10, 0, QStringLiteral("Cuenta Contable"), contable);
    grid->addWidget(caja, 10, 2, 1, 2);
    grid->setColumnStretch(4, 1);
    grid->setRowStretch(11, 1);

    // Tab runs across each percent/day pair in turn, not down a column.
    QWidget *orden[] = {codigo, nombre, maplazado, mdias, mplazos, mapla[0], mdiasapla[0],
                        mapla[1], mdiasapla[1], mapla[2], mdiasapla[2], mapla[3], mdiasapla[3],
                        mapla[4], mdiasapla[4], contable, caja};
    for (std::size_t i = 1; i < std::size(orden); ++i)
        setTabOrder(orden[i - 1], orden[i]);

    setCajas(codigo, nombre);
    validarcodigo([codigo] { return codigonocero(codigo); }, QStringLiteral("Codigo no válido"),
                  AvisoCampo::Error);
    // Instalments are counted whole, from 1 to maximoplazos: 2,5 or -3 is
    // refused like any other bad number.
    m_plazos = new TCampoValidado(mplazos, [this] {
        // The box passes only when no reason comes back; otherwise the reason is shown as an error
        // and the value is refused.
        const QString motivo = motivoplazos();
        if (motivo.isEmpty())
            return true;
        uiServices().message(Application::title(), motivo, MessageIcon::Error, MessageButton::Ok,
                             MessageButton::Ok);
        return false;
    }, QString(), AvisoCampo::Ninguno);
}

Tdlgfpago::~Tdlgfpago() = default;

void Tdlgfpago::showEvent(QShowEvent *event)
{
    // The boxes follow the stored Tipo before the first paint, since no button has been clicked
    // yet.
    aplicartipo();
    TDlgRegistro::showEvent(event);
}

bool Tdlgfpago::FormCloseQuery()
{
    if (resultadomodal() == QDialog::Accepted) {
        // Bound controls write their pending edits into the record first, so the check reads the
        // Plazos value just typed.
        emit tabla()->updateRecordRequested();
        // A refused count keeps the dialog open; a cancelled close skips the check.
        if (!m_plazos->comprobar())
            return false;
    }
    return TDlgRegistro::FormCloseQuery();
}

QString Tdlgfpago::motivoplazos() const
{
    // Tipo is compared trimmed, and Plazos is passed as a raw variant so that null can be told
    // apart.
    return ::motivoplazos(tabla()->fieldByName(QStringLiteral("Tipo")).asString().trimmed(),
                          tabla()->fieldByName(QStringLiteral("Plazos")).value(), dm1->fpago->tableName());
}

QString motivoplazos(const QString &tipo, const QVariant &plazos, const QString &tabla)
{
    // Null counts as 0, so an empty box on a form that is not "Z" passes.
    const double n = plazos.isNull() ? 0 : plazos.toDouble();
    const QString campo = engine::fieldPhrase(QStringLiteral("Plazos"), tabla);
    // Decimals are refused first, whatever the type: 2.5 differs from its floor 2.
    if (n != std::floor(n))
        return campo + QStringLiteral(" no admite decimales: el número de plazos es entero.");
    // The range applies on type "Z", or whenever a non-zero count is given. "Z" with 0 fails
    // because 0 < 1, "F" with 0 passes, "F" with 400 fails because 400 > 360, and -3 fails.
    if ((tipo == QLatin1String("Z") || n != 0) && (n < 1 || n > maximoplazos))
        return campo + QStringLiteral(" no admite %1: el número de plazos va de 1 a %2.")
                           .arg(QString::number(n, 'f', 0)).arg(maximoplazos);
    return QString();
}

void compruebaplazos(double n)
{
    // Unlike motivoplazos, 0 is refused here as well. The message shows two decimals only for a
    // fractional n: 2.5 prints as "2.50" and 400 as "400".
    if (n < 1 || n > maximoplazos)
        throw NuvraError(QStringLiteral("La forma de pago da %1 plazos: el número de plazos va de 1 a %2.")
                             .arg(QString::number(n, 'f', n == std::floor(n) ? 0 : 2))
                             .arg(maximoplazos));
}

void Tdlgfpago::tipoClick()
{
    aplicartipo();
}

void Tdlgfpago::aplicartipo()
{
    const QString t = tabla()->fieldByName(QStringLiteral("Tipo")).asString();
    // Any other value, empty included, counts as no type, which enables every box.
    const bool ninguno = t != QLatin1String("F") && t != QLatin1String("P") && t != QLatin1String("Z");
    const bool fijo = ninguno || t == QLatin1String("F");
    const bool porcentual = ninguno || t == QLatin1String("P");
    const bool plazos = ninguno || t == QLatin1String("Z");
    maplazado->setEnabled(fijo);
    // The days box serves both the fixed amount and the instalments, so it stays enabled for "F"
    // and "Z".
    mdias->setEnabled(fijo || plazos);
    mplazos->setEnabled(plazos);
    for (int k = 0; k < 5; ++k) {
        mapla[k]->setEnabled(porcentual);
        mdiasapla[k]->setEnabled(porcentual);
    }
}
