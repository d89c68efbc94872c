/*
 * Builds and shows a month-by-month loan repayment table. tablaintereses turns a principal, an
 * annual percentage rate and a number of months into one row per payment, each with its interest,
 * principal repaid, payment and principal outstanding. Tcalcinterdlg reads the three boxes, checks
 * them, passes them to tablaintereses and fills the tree with the formatted rows; borrar empties
 * the boxes and the tree.
 */
#include "ucalcinter.h"

#include "common/formatofloat.h"
#include "forms/uiservices.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A whole number typed in a box, with or without the thousands dots the
// table prints ("999.999.999"), or the conversion error the user is told.
bool entero(const QString &texto, long long &valor)
{
    const std::optional<double> v = parseGroupedFloat(texto);
    // Fractions are refused, and the 1e15 bound keeps the value exact in a double and inside long
    // long; on failure the message is shown and valor is left as it was.
    const bool ok = v && std::floor(*v) == *v && std::fabs(*v) < 1e15;
    if (ok)
        valor = (long long)*v;
    else
        showMessage(QStringLiteral("'%1' no es un número entero válido").arg(texto));
    return ok;
}

} // namespace

QList<Tinteres> tablaintereses(double capital, double tasa, int meses)
{
    QList<Tinteres> filas;
    // Zero or negative months give an empty table, which the dialog reports as no data.
    if (meses < 1)
        return filas;
    // The monthly rate from the annual percentage: 8,5 gives 8.5 / 100 / 12 ≈ 0.0070833.
    const long double i = (long double)tasa / 100 / 12;
    // The principal outstanding after k of n payments, from its closed form
    // capital * (1 - (1+i)^(k-n)) / (1 - (1+i)^-n): each row stands on its
    // own, so no rounding piles up from row to row and the last one is 0
    // whatever the amounts. Taking the payment from the previous row's
    // outstanding would lose the early repayments, tiny beside the interest
    // of a large loan at a high rate, and end far from 0.
    const long double l = std::log1p(i);
    // (1+i)^-n - 1, which is 0 when the rate is 0 and so yields an empty table; a rate of -100% or
    // below makes log1p infinite or NaN and ends the same way.
    const long double divisor = std::expm1(-(long double)meses * l);
    if (!std::isfinite(l) || !std::isfinite(divisor) || divisor == 0)
        return filas;
    const auto pendientetras = [&](int k) -> long double {
        // ((1+i)^(k-n) - 1) / ((1+i)^-n - 1) is the closed form above, with numerator and
        // denominator both negated; at k == n the numerator is exactly 0, and the clamp keeps
        // rounding from printing a negative balance.
        const long double p = capital * (std::expm1((long double)(k - meses) * l) / divisor);
        return p < 0 ? 0 : p;
    };
    long double anterior = capital;
    for (int k = 1; k <= meses; ++k) {
        const long double pendiente = pendientetras(k);
        // Interest is charged on what was outstanding before this payment; interest plus principal
        // repaid is the payment, the same every month in exact arithmetic. For 3000 at 8,5 the
        // first row's interest is 3000 × 0.0070833 = 21.25.
        const long double intereses = anterior * i;
        const long double amortizado = anterior - pendiente;
        // An overflowing amount stops the table, keeping the rows already built.
        if (!std::isfinite(intereses) || !std::isfinite(amortizado))
            return filas;
        filas.append({k, double(intereses), double(intereses + amortizado), double(amortizado),
                      double(pendiente)});
        anterior = pendiente;
    }
    return filas;
}

Tcalcinterdlg::Tcalcinterdlg(QWidget *parent)
    : QDialog(parent)
    , capital(new QLineEdit(QStringLiteral("3000")))
    , interes(new QLineEdit(QStringLiteral("8,5")))
    , anos(new QLineEdit(QStringLiteral("2")))
    , calcular(new QPushButton(QStringLiteral("Calcular")))
    , borrar(new QPushButton(QStringLiteral("Borrar")))
    , ListBox1(new QTreeWidget)
{
    setObjectName(QStringLiteral("calcinterdlg"));
    setWindowTitle(QStringLiteral("Calcular interés"));
    capital->setObjectName(QStringLiteral("capital"));
    interes->setObjectName(QStringLiteral("interes"));
    anos->setObjectName(QStringLiteral("anos"));
    calcular->setObjectName(QStringLiteral("calcular"));
    borrar->setObjectName(QStringLiteral("borrar"));
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    for (QLineEdit *e : {capital, interes, anos}) {
        e->setAlignment(Qt::AlignRight);
        e->setMaximumWidth(110);
    }

    ListBox1->setRootIsDecorated(false);
    ListBox1->setUniformRowHeights(true);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setHeaderLabels({QStringLiteral("Plazos"), QStringLiteral("Intereses"),
                               QStringLiteral("Capital amortizable"), QStringLiteral("Cuota mensual"),
                               QStringLiteral("Capital pendiente")});
    ListBox1->header()->setDefaultAlignment(Qt::AlignCenter);
    ListBox1->header()->setSectionResizeMode(QHeaderView::Stretch);

    auto *datos = new QGridLayout;
    datos->addWidget(new QLabel(QStringLiteral("Capital")), 0, 0);
    datos->addWidget(capital, 0, 1);
    datos->addWidget(new QLabel(QStringLiteral("Interés")), 0, 2);
    datos->addWidget(interes, 0, 3);
    datos->addWidget(new QLabel(QStringLiteral("Años")), 0, 4);
    datos->addWidget(anos, 0, 5);
    datos->setColumnStretch(6, 1);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(calcular);
    botones->addWidget(borrar);
    datos->addLayout(botones, 0, 7);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(datos);
    layout->addWidget(ListBox1, 1);

    connect(calcular, &QPushButton::clicked, this, &Tcalcinterdlg::calcularClick);
    connect(borrar, &QPushButton::clicked, this, &Tcalcinterdlg::borrarClick);
    resize(760, 480);
}

Tcalcinterdlg::~Tcalcinterdlg() = default;

void Tcalcinterdlg::calcularClick()
{
    const std::optional<double> tasa = parseFloat(interes->text());
    // An empty box, or a rate that is not a number or is 0, returns without a message and before
    // the list is cleared, so the previous table stays shown.
    if (capital->text().isEmpty() || !tasa || *tasa == 0 || anos->text().isEmpty())
        return;
    ListBox1->clear();
    long long importe = 0;
    long long numero = 0;
    if (!entero(capital->text(), importe) || !entero(anos->text(), numero))
        return;
    // Years are whole; "0" or a negative number of years gives 0 or fewer months and the message
    // below.
    const long long meses = numero * 12;
    if (meses < 1) {
        showMessage(QStringLiteral("No hay datos que representar"));
        capital->setFocus();
        return;
    }
    const QList<Tinteres> filas =
        meses > 100000 ? QList<Tinteres>() : tablaintereses(double(importe), *tasa, int(meses));
    if (filas.isEmpty()) {
        showMessage(QStringLiteral("No hay datos que representar o no ha introducido todos los parametros"));
        return;
    }
    const QString importes = QStringLiteral("#,###.##");
    for (const Tinteres &f : filas) {
        auto *item = new QTreeWidgetItem(
            ListBox1, {formatFloat(QStringLiteral("#,###"), f.plazo), formatFloat(importes, f.intereses),
                       formatFloat(importes, f.amortizado), formatFloat(importes, f.cuota),
                       formatFloat(importes, f.pendiente)});
        for (int c = 0; c < 5; ++c)
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    ListBox1->update();
}

void Tcalcinterdlg::borrarClick()
{
    // Only the boxes and the list are reset.
    capital->clear();
    interes->clear();
    anos->clear();
    ListBox1->clear();
    capital->setFocus();
}
