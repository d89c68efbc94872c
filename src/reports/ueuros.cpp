/*
 * Converts amounts between pesetas and euros at the fixed rate Tfeuro::pesetas and keeps the
 * change in euros up to date. Typing in either due box writes the other one. Edits of the
 * handed-over boxes, and any change of the euros due text, recompute the change. abrirconversor
 * runs one dialog modally and exposes it through feuro for that run.
 */
#include "ueuros.h"

#include "shell/ventanas.h"

#include "common/formatofloat.h"
#include "common/redondeo.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>

Tfeuro *feuro = nullptr;

namespace {

const QString euros = QStringLiteral("#,0.00");
const QString ptas = QStringLiteral("#,0");

// What a box holds, read as the converter writes it: pesetas in whole
// units with thousands dots ("1.664"), euros with a decimal comma
// ("1.664,00", or "12.5" from the numeric keypad; "1.000.000" groups
// thousands, as it can be nothing else).
std::optional<double> valor(const QLineEdit *box, bool enpesetas)
{
    const QString t = box->text();
    // Pesetas always go through the grouped parser; a euro text with two or more dots, such as
    // "1.000.000", does too, while one dot or none goes to parseFloat.
    if (enpesetas || t.count(QLatin1Char('.')) > 1)
        return parseGroupedFloat(t);
    return parseFloat(t);
}

// An amount typed in a box; 0 when it is not one.
double importe(const QLineEdit *box, bool enpesetas)
{
    // An empty or unreadable box counts as zero, so the change is still computed when only some
    // boxes are filled.
    return valor(box, enpesetas).value_or(0);
}

QLineEdit *caja(const QString &nombre)
{
    auto *box = new QLineEdit;
    box->setObjectName(nombre);
    box->setAlignment(Qt::AlignRight);
    box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("9.999.999.999,99")) + 16);
    return box;
}

QWidget *panel(const QString &titulo, const QColor &color, QLineEdit *eur, QLineEdit *pts)
{
    auto *w = new QWidget;
    w->setAutoFillBackground(true);
    QPalette paleta = w->palette();
    paleta.setColor(QPalette::Window, color);
    w->setPalette(paleta);
    auto *g = new QGridLayout(w);
    auto *cabecera = new QLabel(titulo);
    QFont negrita = cabecera->font();
    negrita.setBold(true);
    cabecera->setFont(negrita);
    cabecera->setAlignment(Qt::AlignCenter);
    g->addWidget(cabecera, 0, 0, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Euros")), 1, 0);
    g->addWidget(eur, 1, 1);
    if (pts) {
        g->addWidget(new QLabel(QStringLiteral("Pesetas")), 2, 0);
        g->addWidget(pts, 2, 1);
    } else {
        g->setRowStretch(2, 1);
    }
    return w;
}

} // namespace

double redondeaeuro(int decimals, double value)
{
    return redondeapar(decimals, value);
}

Tfeuro::Tfeuro(QWidget *parent)
    : QDialog(parent)
    , e(caja(QStringLiteral("e")))
    , p(caja(QStringLiteral("p")))
    , e1(caja(QStringLiteral("e1")))
    , p1(caja(QStringLiteral("p1")))
    , e2(caja(QStringLiteral("e2")))
{
    setObjectName(QStringLiteral("feuro"));
    setWindowTitle(QStringLiteral("Conversor Pts <-> Euros"));
    e2->setReadOnly(true);
    // Written only by cambioChange; Tab skips it, but a click can still focus it.
    e2->setFocusPolicy(Qt::ClickFocus);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(panel(QStringLiteral("A cobrar"), QColor(255, 250, 205), e, p));
    layout->addWidget(panel(QStringLiteral("Entregado"), QColor(220, 240, 220), e1, p1));
    layout->addWidget(panel(QStringLiteral("Cambio"), QColor(215, 230, 250), e2, nullptr));

    // Only typing converts: the box written by a conversion does not
    // convert back.
    connect(e, &QLineEdit::textEdited, this, &Tfeuro::eChange);
    connect(p, &QLineEdit::textEdited, this, &Tfeuro::pChange);
    connect(e1, &QLineEdit::textChanged, this, &Tfeuro::cambioChange);
    connect(p1, &QLineEdit::textChanged, this, &Tfeuro::cambioChange);
    // A new amount due changes the change of what was handed over.
    connect(e, &QLineEdit::textChanged, this, [this] {
        // Skipped while nothing was handed over, which leaves the change box as it is.
        if (!e1->text().trimmed().isEmpty() || !p1->text().trimmed().isEmpty())
            cambioChange();
    });
}

Tfeuro::~Tfeuro() = default;

void Tfeuro::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    e->setFocus();
}

void Tfeuro::eChange()
{
    const std::optional<double> v = valor(e, false);
    // Example: 1 euro gives 166.386 pesetas, rounded to 0 places as 166.
    p->setText(formatFloat(ptas, v ? redondeapar(0, *v * pesetas) : 0));
}

void Tfeuro::pChange()
{
    const std::optional<double> v = valor(p, true);
    // Example: "1.000" pesetas gives 1000 / 166.386 = 6.0101..., rounded to 6.01.
    e->setText(formatFloat(euros, v ? redondeaeuro(2, *v / pesetas) : 0));
}

void Tfeuro::cambioChange()
{
    // Handed-over pesetas are converted and rounded to cents before being added; e.g. 1.000
    // pesetas and no euros against 5 euros due give 6.01 + 0 − 5 = 1.01.
    const double cambio = redondeaeuro(2, importe(p1, true) / pesetas) + importe(e1, false) - importe(e, false);
    e2->setText(formatFloat(euros, cambio));
}

void abrirconversor()
{
    QWidget *sobre = ventanaactiva();
    Tfeuro dialogo;
    centrarsobre(&dialogo, sobre);
    // feuro points at the stack dialog only while exec runs, and is cleared before the dialog is
    // destroyed.
    feuro = &dialogo;
    dialogo.exec();
    feuro = nullptr;
}
