// Tdlgusuarios: the record dialog of a user: name and password.
#pragma once

#include "wnddatos.h"

class DBEdit;
class QLineEdit;

class Tdlgusuarios : public TWndDatos {
    Q_OBJECT
public:
    explicit Tdlgusuarios(QWidget *parent = nullptr);

protected:
    bool FormCloseQuery() override;
    void showEvent(QShowEvent *event) override;

private:
    void FormActivate();
    void crearderechos();

    DBEdit *vnombre;
    QLineEdit *vclave;   // the password typed; the field keeps only its hash
    bool m_claveescrita = false;   // the user typed in vclave
};

// True when a stored user has this name; names are compared in capitals and
// without surrounding blanks.
bool existeusuario(const QString &nombre);
