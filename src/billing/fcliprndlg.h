// The invoice print window: prints, previews, writes to PDF or e-mails the
// current client invoice (`alb`) through a document template of type "F"
// chosen from the company's templates.
#pragma once

#include "shell/wnddatos.h"

#include <functional>

class DBGrid;
class InformeFichero;
class QGroupBox;
class QSpinBox;

class Tdlgfcliprn : public TWndDatos {
    Q_OBJECT
public:
    explicit Tdlgfcliprn(QWidget *parent = nullptr);
    ~Tdlgfcliprn() override;

    // The PDF of an invoice: exportar/fra<series><number>.pdf.
    static QString ficheropdf(const QString &serie, double numero);
    // A new PDF file for the e-mail action, created empty: that name, or
    // with "-2", "-3"… when a file of that name is already there (it may be
    // attached to a mail still open). Raises NuvraError.
    static QString ficheropdfnuevo(const QString &serie, double numero);

    void bimprimirClick();
    void bpreviaClick();
    void bpdfClick();
    void bemailClick();

    QGroupBox *grupo;
    DBGrid *DBGrid1;
    QPushButton *bimprimir;
    QSpinBox *mcopias;
    QPushButton *bprevia;
    QPushButton *bpdf;
    QPushButton *bemail;

protected:
    void showEvent(QShowEvent *event) override;
    bool FormCloseQuery() override;

private:
    // Puts cli on the invoice's tenant (and vivien on its property); false
    // when the tenant is not found.
    bool situainquilino();
    void situainmueble();
    // Loads the selected template for an action (copies only for printing).
    void cargar(InformeFichero &informe);
    // Runs an action, showing a report or printer error to the user.
    void accion(const std::function<void()> &hacer);
    void restauraplantillas();

    bool m_restaurado = false;
};
