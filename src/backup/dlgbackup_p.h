// Small helpers the backup window and its media build their controls with.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

namespace copias {

// Builds a line edit that can be found by its object name; with clave set, typed text is masked
// with mascara, passed to the style sheet as its character code (the default '-' becomes 45).
inline QLineEdit *campo(const QString &nombre, QWidget *parent, bool clave = false, QChar mascara = QLatin1Char('-'))
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(nombre);
    if (clave) {
        e->setEchoMode(QLineEdit::Password);
        e->setStyleSheet(QStringLiteral("lineedit-password-character: %1").arg(mascara.unicode()));
    }
    return e;
}

// Progress bar that counts in percent, from 0 to 100, and starts empty.
inline QProgressBar *indicador(const QString &nombre, QWidget *parent)
{
    auto *b = new QProgressBar(parent);
    b->setObjectName(nombre);
    b->setRange(0, 100);
    b->setValue(0);
    return b;
}

inline QPushButton *botonNombrado(const QString &nombre, const QString &texto, QWidget *parent)
{
    auto *b = new QPushButton(texto, parent);
    b->setObjectName(nombre);
    return b;
}

// Read-only log that keeps its vertical scroll bar visible and uses the tooltip colours of the
// current palette for its background and text.
inline QPlainTextEdit *registro(const QString &nombre, QWidget *parent)
{
    auto *m = new QPlainTextEdit(parent);
    m->setObjectName(nombre);
    m->setReadOnly(true);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette p = m->palette();
    p.setColor(QPalette::Base, p.color(QPalette::ToolTipBase));
    p.setColor(QPalette::Text, p.color(QPalette::ToolTipText));
    m->setPalette(p);
    return m;
}

inline QComboBox *listaAutenticacion(const QString &nombre, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(nombre);
    // The four authentication choices are added in this order: none, PLAIN, LOGIN and CRAM-MD5.
    c->addItems({QStringLiteral("smtpAuthNone"), QStringLiteral("smtpAuthPlain"), QStringLiteral("smtpAuthLogin"),
                 QStringLiteral("smtpAuthCramMD5")});
    return c;
}

// Hourglass cursor for the life of the object.
struct RelojArena {
    // Override cursors stack, so when nested objects are destroyed each one restores only the
    // cursor it set.
    RelojArena() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~RelojArena() { QApplication::restoreOverrideCursor(); }
};

} // namespace copias
