// The list reports of concepts, tenants and suppliers: the dialog base
// Tdesdehasta (order, the range picked from the list, "Imprimir informe")
// with its members Tdlgrepcon ("Conceptos"), Tdlgrepclie ("Clientes") and
// Tdlgrepprov ("Proveedores"), and their reports Tdlgrepconceptos,
// Tdlgrepclientes and Tdlgrepprovee, with a letter heading for every
// initial in alphabetical order.
#pragma once

#include "printing/datasource.h"
#include "printing/report.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QLineEdit;
class QToolButton;

class Tdesdehasta : public QDialog {
    Q_OBJECT
public:
    enum class Lista { Conceptos, Clientes, Proveedores };

    Tdesdehasta(Lista lista, const QString &caption, QWidget *parent = nullptr);
    ~Tdesdehasta() override;

    QComboBox *indice = nullptr;        // "Alfabetico", "Numerico"
    QToolButton *primero = nullptr;
    QToolButton *ultimo = nullptr;
    QLineEdit *cprimero = nullptr, *nprimero = nullptr;
    QLineEdit *cultimo = nullptr, *nultimo = nullptr;
    QToolButton *bsalir = nullptr;
    QToolButton *bimprimir = nullptr;

    Lista lista() const { return m_lista; }
    bool alfabetico() const;

    // The rows of the range in the chosen order (tests and the preview).
    void consultar();
    MemoryDataSource *datos() const { return m_datos.get(); }
    Report informe();

    // "Imprimir informe": the list's preview, or "No existe información
    // según criterio"; the dialog then closes.
    void imprimirClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void extremos();
    void elegir(bool desde);

    Lista m_lista;
    std::unique_ptr<MemoryDataSource> m_datos;
    // The range as picked: codes and names as the table holds them.
    QVariant m_codigo[2];
    QString m_nombre[2];
    void pon(int cual, const QVariant &codigo, const QString &nombre);
};

class Tdlgrepcon : public Tdesdehasta {
    Q_OBJECT
public:
    explicit Tdlgrepcon(QWidget *parent = nullptr);
};

class Tdlgrepclie : public Tdesdehasta {
    Q_OBJECT
public:
    explicit Tdlgrepclie(QWidget *parent = nullptr);
};

class Tdlgrepprov : public Tdesdehasta {
    Q_OBJECT
public:
    explicit Tdlgrepprov(QWidget *parent = nullptr);
};

// The list reports over the rows of a list (source "lista").
Report tdlgrepconceptos(ReportDataSource *lista, bool alfabetico);
Report tdlgrepclientes(ReportDataSource *lista, bool alfabetico);
Report tdlgrepprovee(ReportDataSource *lista, bool alfabetico);
