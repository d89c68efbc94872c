// The payment history of one supplier ("Histórico de pagos"): the payments
// in the range the pending payments window has set on cobrosp.db, with
// their delete.
#pragma once

#include "shell/wndbrowers.h"

class QLineEdit;

class Tbrwpag : public Twndbrowers {
    Q_OBJECT
public:
    explicit Tbrwpag(QWidget *parent = nullptr);
    ~Tbrwpag() override;
    Q_DISABLE_COPY(Tbrwpag)

    // The supplier's name shown above the payments.
    void setNombre(const QString &nombre);

    bool borrarClick() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *Edit1;
    bool m_mostrada = false;    // first show done
};
