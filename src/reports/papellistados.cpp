/*
 * Provides a widget for the listing paper: a choice of A4, Carta or a custom size, with two boxes
 * of up to three digits for the width and height in mm. papellClick keeps the boxes in step with
 * the choice, leer loads the choice from the [Listados] section of an IniFile, comprobar checks a
 * custom size, and escribir stores the choice in that file and in the program-wide print settings.
 * The expected order is leer on show, then comprobar before escribir.
 */
#include "papellistados.h"

#include "common/ajustes.h"
#include "common/ficheroini.h"
#include "forms/uiservices.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace {

// The section name shared by leer and escribir.
const QString listados = QStringLiteral("Listados");

QLineEdit *medida(const QString &nombre, const QString &inicial)
{
    auto *e = new QLineEdit(inicial);
    e->setObjectName(nombre);
    e->setMaxLength(3);
    // The validator accepts zero to three digits, so an empty box or "0" can still be typed;
    // comprobar rejects those through entero.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,3}")), e));
    e->setAlignment(Qt::AlignRight);
    // The box is wide enough for four zeros plus 16 px of frame.
    e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 16);
    return e;
}

int entero(const QLineEdit *box, bool *ok)
{
    // ok is true only when the text parses and is above zero. For example, " 210 " gives 210 with
    // ok true, while "0" or "" give ok false.
    const int valor = box->text().trimmed().toInt(ok);
    *ok = *ok && valor > 0;
    return valor;
}

} // namespace

TPapelListados::TPapelListados(QWidget *parent)
    : QWidget(parent)
    , papell(new QComboBox)
    , anchol(medida(QStringLiteral("anchol"), QStringLiteral("210")))
    , altol(medida(QStringLiteral("altol"), QStringLiteral("297")))
{
    setObjectName(QStringLiteral("papellistados"));
    papell->setObjectName(QStringLiteral("papell"));
    papell->addItems({QStringLiteral("A4 - 210 x 297 mm"), QStringLiteral("Carta - 8'5 x 11\""),
                      QStringLiteral("Personalizado")});
    auto *g = new QGridLayout(this);
    g->setContentsMargins(0, 0, 0, 0);
    g->addWidget(new QLabel(QStringLiteral("Listados")), 0, 0);
    g->addWidget(papell, 0, 1, 1, 5);
    g->addWidget(new QLabel(QStringLiteral("Ancho")), 1, 0);
    g->addWidget(anchol, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("mm")), 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Alto")), 1, 3);
    g->addWidget(altol, 1, 4);
    g->addWidget(new QLabel(QStringLiteral("mm")), 1, 5);
    g->setColumnStretch(6, 1);
    connect(papell, &QComboBox::activated, this, &TPapelListados::papellClick);
    // The first call shows the A4 sizes in disabled boxes.
    papellClick();
}

TPapelListados::~TPapelListados() = default;

void TPapelListados::leer(const IniFile &ini)
{
    const int papel = ini.readInteger(listados, QStringLiteral("Papel"), 0);
    // An index outside the list, such as a stored 5 or -1, falls back to A4.
    papell->setCurrentIndex(papel >= 0 && papel < papell->count() ? papel : 0);
    // Stored sizes are read only for a custom paper; for A4 and Carta, papellClick then writes the
    // fixed sizes anyway.
    if (papell->currentIndex() == 2) {
        anchol->setText(ini.readString(listados, QStringLiteral("Ancho"), QStringLiteral("210")));
        altol->setText(ini.readString(listados, QStringLiteral("Alto"), QStringLiteral("297")));
    }
    papellClick();
}

void TPapelListados::papellClick()
{
    const int papel = papell->currentIndex();
    if (papel == 0) {
        anchol->setText(QStringLiteral("210"));
        altol->setText(QStringLiteral("297"));
    } else if (papel == 1) {
        anchol->setText(QStringLiteral("216"));
        altol->setText(QStringLiteral("279"));
    }
    anchol->setEnabled(papel == 2);
    altol->setEnabled(papel == 2);
    // The width box takes the focus only while the widget is visible, so the constructor and a
    // leer before showing do not move it.
    if (papel == 2 && isVisible())
        anchol->setFocus();
}

bool TPapelListados::comprobar()
{
    if (papell->currentIndex() != 2)
        return true;
    for (QLineEdit *box : {anchol, altol}) {
        bool ok = false;
        entero(box, &ok);
        if (!ok) {
            showMessage(QStringLiteral("'%1' no es un número entero válido").arg(box->text()));
            box->setFocus();
            return false;
        }
    }
    return true;
}

void TPapelListados::escribir(IniFile &ini) const
{
    AjustesImpresion &ajustes = ajustesimpresion();
    const int papel = papell->currentIndex();
    ini.writeInteger(listados, QStringLiteral("Papel"), papel);
    ajustes.papellistados = papel;
    // For A4 or Carta only the index is stored; Ancho and Alto in the file and the print settings'
    // sizes stay as they were.
    if (papel != 2)
        return;
    bool ok = false;
    // comprobar having passed, both boxes hold positive whole numbers here.
    ajustes.anchopapel = entero(anchol, &ok);
    ini.writeInteger(listados, QStringLiteral("Ancho"), ajustes.anchopapel);
    ajustes.altopapel = entero(altol, &ok);
    ini.writeInteger(listados, QStringLiteral("Alto"), ajustes.altopapel);
}
