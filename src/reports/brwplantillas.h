// The company's document templates (plantillas.DB): report files named as
// templates of budgets, sales invoices or labels; also the template picker
// (selplantilla, selinforme).
#pragma once

#include "records/brwregistro.h"

class Tbrwplantillas : public TBrwRegistro {
    Q_OBJECT
public:
    explicit Tbrwplantillas(QWidget *parent = nullptr);
    ~Tbrwplantillas() override;
    Q_DISABLE_COPY(Tbrwplantillas)

protected:
    // A new template: the next code and the kind "F".
    void proponer() override;
    void abrirficha() override;
};
