// Tdlgparam: the company's parameters, the one row of its parameters table:
// identity and logo, receipt templates, invoice counters with their
// suffixes and tax switches, purchase and sale rates, and the listing paper
// kept in the machine's settings file.
#pragma once

#include "shell/wnddatos.h"

#include <functional>
#include <memory>

class DBEdit;
class DBImage;
class IniFile;
class QToolButton;
class TPapelListados;

// The report-file picker the template buttons open: it answers the chosen
// file name without folder, or an empty text when nothing was chosen. Unset
// until the report generator registers its picker; the buttons are then
// disabled.
std::function<QString()> &selectorplantilla();

class Tdlgparam : public TWndDatos {
    Q_OBJECT
    Q_DISABLE_COPY(Tdlgparam)
public:
    explicit Tdlgparam(QWidget *parent = nullptr);
    ~Tdlgparam() override;

    void Cargaimagen1Click();
    void Eliminarimagen1Click();

protected:
    void showEvent(QShowEvent *event) override;
    bool FormCloseQuery() override;

private:
    void FormShow();
    void tbp3Click();
    void tbp5Click();
    void plantilla(const QString &campo);

    QWidget *createEmpresa();
    QWidget *createPlantillas();
    QWidget *createContadores();
    QWidget *createIvas();

    DBEdit *caja(const QString &campo, bool mayusculas, int maxcaracteres = 0);

    DBEdit *nombre = nullptr;
    DBImage *logo = nullptr;
    QToolButton *tbp3 = nullptr;
    QToolButton *tbp5 = nullptr;
    TPapelListados *papel = nullptr;
    std::unique_ptr<IniFile> ficheroini;   // the settings file, from show to close
    bool m_mostrado = false;
};
