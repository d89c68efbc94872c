// The cash movement dialog: day, own account or tenant subaccount, property,
// concept, money in or out, payment form.
#pragma once

#include "shell/wnddatos.h"

class DBEdit;
class QCheckBox;
class QString;

class Tdlgcaixa : public TWndDatos {
    Q_OBJECT
public:
    explicit Tdlgcaixa(QWidget *parent = nullptr);
    ~Tdlgcaixa() override;
    Q_DISABLE_COPY(Tdlgcaixa)

    void tipoctaClick();
    // The account picker (F2 on the account, the button beside it).
    void bccliClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool FormCloseQuery() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The amount fields open or locked as the amounts stand.
    void importes();
    // Leaving one amount: a non-zero amount empties and locks the other.
    void importe(DBEdit *caja, DBEdit *otra, const QString &campootro);

    QCheckBox *tipocta;
    DBEdit *cuenta;
    DBEdit *debe;
    DBEdit *Haber;
    bool m_mostrado = false;
};
