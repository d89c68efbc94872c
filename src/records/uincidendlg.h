// The incident dialog of a tenant: date, incident type with its picker and
// the extended description.
#pragma once

#include "shell/wnddatos.h"

class DBDateEdit;
class DBEdit;
class DBMemo;
class QToolButton;
class TCampoBusqueda;

class Tdlginciden : public TWndDatos {
    Q_OBJECT
public:
    explicit Tdlginciden(QWidget *parent = nullptr);
    ~Tdlginciden() override;

protected:
    bool FormCloseQuery() override;
    void showEvent(QShowEvent *event) override;

private:
    DBDateEdit *fecha;
    DBEdit *ref;
    QToolButton *bref;
    DBEdit *nincidencia;
    DBMemo *nota;
    TCampoBusqueda *m_tipo;
};
