// The dialog that gives a property one photo: its description and the
// picture loaded from a file, saved as a JPEG under the photo's own name in
// the photos folder.
#pragma once

#include "shell/wnddatos.h"

class DBEdit;
class QLabel;

class Tdlgfalquiler : public TWndDatos {
    Q_OBJECT
public:
    explicit Tdlgfalquiler(QWidget *parent = nullptr);
    ~Tdlgfalquiler() override;
    Q_DISABLE_COPY(Tdlgfalquiler)

    void babrirClick();
    void bborrarClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool FormCloseQuery() override;

private:
    void mostrarimagen(const QString &fichero);

    DBEdit *vcodigo;
    DBEdit *vdes;
    DBEdit *vfoto;
    QLabel *imagen;
    bool m_mostrado = false;
};
