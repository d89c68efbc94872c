// The crop dialog.
#include "cropform.h"

#include "imageerror.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Trims first, so " 12 " gives 12. An empty or blank field, or text such as "1.5" or "abc", leaves
// ok false and raises ImageError quoting the text as typed.
int integerFrom(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw ImageError(QStringLiteral("'%1' no es un valor entero válido").arg(text));
    return value;
}

TCropForm::TCropForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CropForm"));
    setWindowTitle(QStringLiteral("Crop"));
    // The four fields are built alike: each is a child of the dialog, shows 0 until edited,
    // carries an object name equal to its member's, and is capped at 90 pixels wide.
    auto field = [this](const char *name) {
        auto *edit = new QLineEdit(QStringLiteral("0"), this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setMaximumWidth(90);
        return edit;
    };
    LeftFld = field("LeftFld");
    TopFld = field("TopFld");
    RightFld = field("RightFld");
    BottomFld = field("BottomFld");
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Izquierda"), LeftFld);
    form->addRow(QStringLiteral("Arriba"), TopFld);
    form->addRow(QStringLiteral("Derecha"), RightFld);
    form->addRow(QStringLiteral("Abajo"), BottomFld);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

// Each getter parses on every call and has no default, so text that is no integer throws at the
// moment of reading; CropMenuClick reads all four before it changes anything.
int TCropForm::left() const { return integerFrom(LeftFld->text()); }
int TCropForm::top() const { return integerFrom(TopFld->text()); }
int TCropForm::right() const { return integerFrom(RightFld->text()); }
int TCropForm::bottom() const { return integerFrom(BottomFld->text()); }
