// Tbrwusuarios: the users window, reached only with ADMIN's password; and
// the users button of the main window that asks for it.
#pragma once

#include "wndbrowers.h"

#include <memory>

class QLabel;
namespace engine { class Table; }

class Tbrwusuarios : public Twndbrowers {
    Q_OBJECT
public:
    explicit Tbrwusuarios(QWidget *parent = nullptr);
    ~Tbrwusuarios() override;

    void FormCreate() override;
    // Enter opens the user; "+" adds and "-" deletes. These buttons ask no
    // rights: the window is reached only with ADMIN's password.
    bool nuevoClick() override;
    bool editarClick() override;
    bool borrarClick() override;
    void definirClick();
    void copiarClick();
    void bactualizarClick();

protected:
    void buscar(const QString &texto) override;
    void filaelegida() override;

private:
    void abrirficha();

    QToolButton *copiar;
    QToolButton *definir;
    QToolButton *bactualizar;
    QLabel *Label1;
    std::unique_ptr<engine::Table> Table1;   // own cursor on derechos.DB for copies
};

// The users button of the main window: the administrator's name and
// password (taken in capitals, as the log-in takes them), then the users
// window. Another name: nothing opens; a wrong password is told.
void gestionusuarios();
