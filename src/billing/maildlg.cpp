/*
 * Builds a mail dialog whose recipient, subject, text and attachment path go into a MailMessage
 * that uiServices().sendMail hands to the user's mail program. The sender and the chosen
 * mail-program option live in the "Email" section of the settings file. showEvent reads them when
 * the program shows the dialog, and benviarClick writes them back before sending. After a send the
 * dialog reports the outcome: it accepts on success and stays open on refusal.
 */
#include "maildlg.h"

#include "shell/arranque.h"
#include "shell/datos.h"

#include "common/errores.h"
#include "common/ficheroini.h"
#include "engine/field.h"
#include "forms/uiservices.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

const QString seccion = QStringLiteral("Email");
const QString claveDe = QStringLiteral("De");
const QString claveCliente = QStringLiteral("Cliente correo");

// The company's address from the EMAIL field of dm1's params. It is empty when dm1 is absent or
// params is not open, and it is the default sender when the settings file holds none.
QString emailempresa()
{
    if (!dm1 || !dm1->params->isActive())
        return {};
    return dm1->params->fieldByName(QStringLiteral("EMAIL")).asString();
}

} // namespace

Tdlgmail::Tdlgmail(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Tdlgmail"));
    setWindowTitle(QStringLiteral("Enviar Mail"));

    auto *grid = new QGridLayout;
    // Puts the label in column 0 and the widget in column 1 of row r. setBuddy makes the label's
    // mnemonic move the focus to that widget.
    const auto fila = [&](int r, const QString &rotulo, QWidget *w) {
        auto *l = new QLabel(rotulo);
        l->setBuddy(w);
        grid->addWidget(l, r, 0, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(w, r, 1);
    };
    mpara = new QLineEdit;
    mpara->setObjectName(QStringLiteral("mpara"));
    fila(0, QStringLiteral("Para"), mpara);
    mde = new QLineEdit;
    mde->setObjectName(QStringLiteral("mde"));
    fila(1, QStringLiteral("De :"), mde);
    masunto = new QLineEdit;
    masunto->setObjectName(QStringLiteral("masunto"));
    fila(2, QStringLiteral("Asunto"), masunto);
    mtexto = new QPlainTextEdit;
    mtexto->setObjectName(QStringLiteral("mtexto"));
    mtexto->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab leaves the message text for the next control instead of typing a tab character.
    mtexto->setTabChangesFocus(true);
    fila(3, QStringLiteral("Texto"), mtexto);
    mfichero = new QLineEdit;
    mfichero->setObjectName(QStringLiteral("mfichero"));
    bselec = new QPushButton(QStringLiteral("..."));
    bselec->setObjectName(QStringLiteral("bselec"));
    // The button is only as wide as its three dots plus 16 pixels of margin.
    bselec->setFixedWidth(bselec->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 16);
    auto *adjunto = new QHBoxLayout;
    adjunto->setContentsMargins(0, 0, 0, 0);
    adjunto->addWidget(mfichero);
    adjunto->addWidget(bselec);
    // The edit and its button are wrapped in one widget so that fila can place them as the single
    // right-hand cell of row 4.
    auto *adjuntow = new QWidget;
    adjuntow->setLayout(adjunto);
    fila(4, QStringLiteral("Fichero Adjunto"), adjuntow);

    cliente = new QGroupBox(QStringLiteral(" Cliente de correo "));
    cliente->setObjectName(QStringLiteral("cliente"));
    m_clientes = new QButtonGroup(this);
    auto *opciones = new QHBoxLayout(cliente);
    // The radio buttons get ids 0 and 1 in the order listed. These ids are the item numbers that
    // clientecorreo returns and the settings file stores.
    int i = 0;
    for (const QString &t : {QStringLiteral("Outlook Express / Outlook 2000 o anterior"),
                             QStringLiteral("Outlook 2003 o posterior")}) {
        auto *r = new QRadioButton(t);
        m_clientes->addButton(r, i++);
        opciones->addWidget(r);
    }
    mver = new QCheckBox(QStringLiteral("Visualizar mensaje antes de enviar"));
    mver->setObjectName(QStringLiteral("mver"));
    mver->setChecked(true);

    benviar = new QPushButton(QStringLiteral("Enviar"));
    benviar->setObjectName(QStringLiteral("benviar"));
    bcerrar = new QPushButton(QStringLiteral("Cerrar"));
    bcerrar->setObjectName(QStringLiteral("bcerrar"));
    auto *botones = new QHBoxLayout;
    botones->addWidget(mver);
    botones->addStretch();
    botones->addWidget(benviar);
    botones->addWidget(bcerrar);

    auto *todo = new QVBoxLayout(this);
    todo->addLayout(grid);
    todo->addWidget(cliente);
    todo->addLayout(botones);
    resize(560, 420);

    connect(benviar, &QPushButton::clicked, this, &Tdlgmail::benviarClick);
    // Cerrar rejects without touching the settings file; only Enviar writes it.
    connect(bcerrar, &QPushButton::clicked, this, &QDialog::reject);
}

Tdlgmail::~Tdlgmail() = default;

QString Tdlgmail::ficheroajustes()
{
    return carpetaappdata + QStringLiteral("/nuvratrade.ini");
}

int Tdlgmail::clientecorreo() const
{
    // QButtonGroup returns -1 when no option is checked.
    return m_clientes->checkedId();
}

void Tdlgmail::setClientecorreo(int item)
{
    // An id with no button, such as an out-of-range stored value, falls back to the first option.
    if (QAbstractButton *b = m_clientes->button(item))
        b->setChecked(true);
    else if (QAbstractButton *primero = m_clientes->button(0))
        primero->setChecked(true);
}

void Tdlgmail::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, for example when the window is restored. Only
    // a show the program requests reloads the settings, so edits already made in the dialog are
    // not overwritten.
    if (event->spontaneous())
        return;
    const IniFile ini(ficheroajustes());
    // A stored 1 checks the second option. A missing key reads 0 and checks the first.
    setClientecorreo(ini.readInteger(seccion, claveCliente, 0));
    // A stored sender replaces the one the caller filled in.
    mde->setText(ini.readString(seccion, claveDe, emailempresa()));
}

void Tdlgmail::benviarClick()
{
    // Settings are written before sending, so the sender and option are kept even when the mail
    // program then refuses the message.
    try {
        IniFile ini(ficheroajustes());
        ini.writeString(seccion, claveDe, mde->text());
        // qMax stores 0 instead of -1 when no option is checked.
        ini.writeInteger(seccion, claveCliente, qMax(0, clientecorreo()));
        ini.save();
    } catch (const NuvraError &) {
        // The sender is not remembered this time; the message goes all the same.
    }
    MailMessage m;
    m.to = mpara->text();
    m.subject = masunto->text();
    m.body = mtexto->toPlainText();
    // Trimming turns a path made only of spaces into an empty attachment.
    m.attachment = mfichero->text().trimmed();
    if (!uiServices().sendMail(m)) {
        // No mail program took it: the user learns it here, the dialog
        // stays for another try.
        showMessage(QStringLiteral("No se ha podido pasar el mensaje a un programa de correo: "
                                   "compruebe que hay uno instalado."));
        return;
    }
    showMessage(QStringLiteral("Se ha enviado el mensaje"));
    // Reached only after a successful hand-off; the refusal path has already returned with the
    // dialog open.
    accept();
}
