// The log-in dialog Tdlgacceso and the first start of a shared folder
// without users.
#pragma once

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
namespace engine { class Table; }

class Tdlgacceso : public QDialog {
    Q_OBJECT
public:
    explicit Tdlgacceso(QWidget *parent = nullptr);
    ~Tdlgacceso() override;

    // Closes with r unless the close query keeps the dialog open.
    void done(int r) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void usuarioExit();
    bool FormCloseQuery(int resultado);
    void cancelarClick();
    bool localizausuario();

    QLineEdit *usuario;
    QLineEdit *clave;
    QPushButton *entrar;
    QPushButton *cancelar;
    std::unique_ptr<engine::Table> m_usuarios;   // the dialog's own cursor on usuarios.db
    bool m_cerrando = false;                     // inside done()
};

// The log-in of a run: when the shared folder has no user yet, ADMIN's
// password is asked (twice, masked) and ADMIN is logged in with it;
// otherwise the log-in dialog. True when a user has logged in (usuarioactual
// set); false when the program must end.
bool controlacceso();

// Creates the user ADMIN with password clave and every right granted, in
// one transaction, when usuarios.db has no user. Returns ADMIN's code, or 0
// when there were users already.
int crearadministrador(const QString &clave);
