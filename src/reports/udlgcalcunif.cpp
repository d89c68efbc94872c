#include "udlgcalcunif.h"

#include "forms/uiservices.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

bool digitos(const QString &texto)
{
    if (texto.isEmpty())
        return false;
    for (const QChar c : texto)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The control of a CIF: 10 - (s mod 10), s the digits at the odd places
// plus the digits of the doubled even places (of the seven digits).
int controlcif(const QString &siete)
{
    int s = 0;
    for (int p = 0; p < 7; ++p) {
        const int d = siete.at(p).digitValue();
        if (p % 2 == 1) {
            s += d;
        } else {
            const int doble = d * 2;
            s += doble / 10 + doble % 10;
        }
    }
    return 10 - s % 10;
}

} // namespace

bool letradni(const QString &texto)
{
    static const QString letras = QStringLiteral("TRWAGMYFPDXBNJZSQVHLCKET");
    if (texto.size() < 9 || !digitos(texto.left(8)))
        return false;
    return letras.at(int(texto.left(8).toLongLong() % 23)) == texto.at(8);
}

bool compruebanif(const QString &texto)
{
    QString n = texto.trimmed().toUpper();
    n.remove(QLatin1Char('-'));
    n.remove(QLatin1Char('/'));
    // The older NIEs, issued before the Y came in, carry an X and eight
    // digits: ten characters, the letter that of the number they form.
    if (n.size() == 10 && n.at(0) == QLatin1Char('X'))
        return letradni(n.mid(1));
    if (n.size() != 9)
        return false;
    const QChar primera = n.at(0);
    if (primera.isDigit())
        return letradni(n);
    // NIE: X, Y and Z stand for 0, 1 and 2 in front of the number.
    const int nie = QStringLiteral("XYZ").indexOf(primera);
    if (nie >= 0)
        return letradni(QString::number(nie) + n.mid(1));
    // The company letters in use, and K, L, M of the special NIFs.
    if (!QStringLiteral("ABCDEFGHJNPQRSUVWKLM").contains(primera) || !digitos(n.mid(1, 7)))
        return false;
    const int c = controlcif(n.mid(1, 7));
    const QChar control = n.at(8);
    const QChar letra(64 + c);                       // 10 gives "J"
    const QChar digito(QLatin1Char('0' + c % 10));   // 10 counts as 0
    // Entities that carry a letter, those that carry a digit, and those
    // that may carry either.
    if (QStringLiteral("NPQRSWKLM").contains(primera))
        return control == letra;
    if (QStringLiteral("ABEH").contains(primera))
        return control == digito;
    return control == letra || control == digito;
}

Tdlgcalculanif::Tdlgcalculanif(QWidget *parent)
    : QDialog(parent)
    , nif(new QLineEdit)
    , comprobar(new QPushButton(QStringLiteral("Comprobar")))
    , salir(new QPushButton(QStringLiteral("Salir")))
{
    setObjectName(QStringLiteral("dlgcalculanif"));
    setWindowTitle(QStringLiteral("Comprobar letra"));
    nif->setObjectName(QStringLiteral("nif"));
    nif->setMaxLength(20);
    comprobar->setObjectName(QStringLiteral("comprobar"));
    salir->setObjectName(QStringLiteral("salir"));

    auto *fila = new QHBoxLayout;
    fila->addWidget(new QLabel(QStringLiteral("Dni - Nie - Cif - Nif")));
    fila->addWidget(nif, 1);
    fila->addWidget(comprobar);

    auto *ejemplos = new QGroupBox(QStringLiteral(" Ejemplos "));
    auto *rejilla = new QGridLayout(ejemplos);
    const QList<QPair<QString, QString>> muestras = {
        {QStringLiteral("Ayuntamiento"), QStringLiteral("P-4600100-D")},
        {QStringLiteral("Sociedad anonima"), QStringLiteral("A-4611111-8")},
        {QStringLiteral("Sociedad limitada"), QStringLiteral("B-9876543-1")},
        {QStringLiteral("Nie"), QStringLiteral("X-1234567-L")},
    };
    int r = 0;
    for (const auto &[etiqueta, muestra] : muestras) {
        rejilla->addWidget(new QLabel(etiqueta), r, 0);
        auto *m = new QLabel(muestra);
        m->setTextInteractionFlags(Qt::TextSelectableByMouse);
        rejilla->addWidget(m, r++, 1);
    }
    rejilla->setColumnStretch(1, 1);

    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(salir);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fila);
    layout->addWidget(ejemplos);
    layout->addLayout(botones);

    connect(comprobar, &QPushButton::clicked, this, &Tdlgcalculanif::comprobarClick);
    connect(salir, &QPushButton::clicked, this, &QDialog::accept);
    resize(420, 230);
}

Tdlgcalculanif::~Tdlgcalculanif() = default;

void Tdlgcalculanif::comprobarClick()
{
    if (compruebanif(nif->text()))
        return;
    showMessage(QStringLiteral("Nif no válido"));
    nif->setFocus();
}
