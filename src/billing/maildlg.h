// The mail dialog: one message with one attachment handed to the user's own
// mail program, which shows it before it is sent. It remembers the sender
// and the choice of mail program in "nuvratrade.ini" of the user's
// application-data folder.
#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class Tdlgmail : public QDialog {
    Q_OBJECT
public:
    explicit Tdlgmail(QWidget *parent = nullptr);
    ~Tdlgmail() override;

    // Path of the settings file: carpetaappdata + "/nuvratrade.ini".
    static QString ficheroajustes();

    QLineEdit *mpara;
    QLineEdit *mde;
    QLineEdit *masunto;
    QPlainTextEdit *mtexto;
    QLineEdit *mfichero;
    QPushButton *bselec;
    QGroupBox *cliente;
    QCheckBox *mver;
    QPushButton *benviar;
    QPushButton *bcerrar;

    // Item index of " Cliente de correo ".
    int clientecorreo() const;
    void setClientecorreo(int item);

    void benviarClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QButtonGroup *m_clientes;
};
