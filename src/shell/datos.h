// The company data module Tdm1 (instance dm1): every table of the working
// company's folder, three tables of the shared folder, the report work tables
// and queries, their calculated fields, amount formats and error messages.
#pragma once

#include "datasource.h"
#include "refresh.h"
#include "stopdialog.h"

#include "engine/dataset.h"
#include "engine/query.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// Aliases of the company folder and of the shared folder.
inline const QString aliasempresa = QStringLiteral("nuvrarent");
inline const QString aliascompartida = QStringLiteral("nuvrarent_ini");

// Created once the alias "nuvrarent" points at a complete company folder:
// every self-refreshing table opens at creation (an engine error there fails
// the creation); the plain tables and the queries stay closed until used.
// Windows reach the tables only through dm1, which is freed and created again
// on a change of company and after the table rebuild.
class Tdm1 {
public:
    Tdm1();
    ~Tdm1();
    Tdm1(const Tdm1 &) = delete;
    Tdm1 &operator=(const Tdm1 &) = delete;

    // Applies the company's price and total decimals (PARAMS.DB Decimalesp,
    // Decimalest) to the amount formats of invoices, lines and supplier invoices.
    void decimales();

    // Datasets, in the order of the module.
    TSelfRefreshTable *params = nullptr;
    TSelfRefreshTable *cli = nullptr;
    TSelfRefreshTable *fam = nullptr;
    TSelfRefreshTable *fpago = nullptr;
    TSelfRefreshTable *cta = nullptr;
    TSelfRefreshTable *caixa = nullptr;
    TSelfRefreshTable *pen = nullptr;
    TSelfRefreshTable *cob = nullptr;
    TSelfRefreshTable *infor = nullptr;
    TSelfRefreshTable *infor1 = nullptr;
    TSelfRefreshTable *saldos = nullptr;
    engine::Query *querysql = nullptr;
    TSelfRefreshTable *conta = nullptr;
    engine::Table *xdiario = nullptr;
    engine::Table *xsubcta = nullptr;
    TSelfRefreshTable *calles = nullptr;
    TSelfRefreshTable *pueblos = nullptr;
    TSelfRefreshTable *provin = nullptr;
    TSelfRefreshTable *alb = nullptr;
    TSelfRefreshTable *lalb = nullptr;
    TSelfRefreshTable *copiapen = nullptr;
    TSelfRefreshTable *pro = nullptr;
    TSelfRefreshTable *congi = nullptr;
    TSelfRefreshTable *fpro = nullptr;
    TSelfRefreshTable *penp = nullptr;
    TSelfRefreshTable *cobp = nullptr;
    TSelfRefreshTable *vivien = nullptr;
    TSelfRefreshTable *tipov = nullptr;
    TSelfRefreshTable *fvivien = nullptr;
    TSelfRefreshTable *cvivien = nullptr;
    TSelfRefreshTable *tiposd = nullptr;
    TSelfRefreshTable *dvivien = nullptr;
    TSelfRefreshTable *profes = nullptr;
    TSelfRefreshTable *nacio = nullptr;
    TSelfRefreshTable *contactos = nullptr;
    TSelfRefreshTable *tipoc = nullptr;
    TSelfRefreshTable *inciden = nullptr;
    TSelfRefreshTable *tinciden = nullptr;
    TSelfRefreshTable *dclientes = nullptr;
    TSelfRefreshTable *frvivien = nullptr;
    TSelfRefreshTable *tipop = nullptr;
    TSelfRefreshTable *plantillas = nullptr;
    TSelfRefreshTable *calb = nullptr;
    engine::Table *tablesql = nullptr;
    engine::Query *Query1 = nullptr;
    engine::Table *table347 = nullptr;
    TSelfRefreshTable *vivien1 = nullptr;
    TSelfRefreshTable *calb1 = nullptr;
    engine::Table *extracto = nullptr;

    // Data sources: "ds" + the dataset name.
    TDataSource *dsparams = nullptr, *dscli = nullptr, *dsfam = nullptr, *dsfpago = nullptr,
                *dscta = nullptr, *dscaixa = nullptr, *dspen = nullptr, *dscob = nullptr,
                *dsinfor = nullptr, *dsinfor1 = nullptr, *dssaldos = nullptr,
                *dsquersysql = nullptr, *dsconta = nullptr, *dsxdiario = nullptr,
                *dscalles = nullptr, *dspueblos = nullptr, *dsprovin = nullptr, *dsalb = nullptr,
                *dslalb = nullptr, *dscopiapen = nullptr, *dspro = nullptr, *dscongi = nullptr,
                *dsfpro = nullptr, *dspenp = nullptr, *dscobp = nullptr, *dsvivien = nullptr,
                *dstipov = nullptr, *dsfvivien = nullptr, *dscvivien = nullptr,
                *dstiposd = nullptr, *dsdvivien = nullptr, *dsprofes = nullptr,
                *dsnacio = nullptr, *dscontactos = nullptr, *dstipoc = nullptr,
                *dsinciden = nullptr, *dstinciden = nullptr, *dsdclientes = nullptr,
                *dsfrvivien = nullptr, *dstipop = nullptr, *dsplantillas = nullptr,
                *dscalb = nullptr, *ds347 = nullptr, *dsvivien1 = nullptr, *dscalb1 = nullptr,
                *dsextracto = nullptr;

    // The stop-message box the error events (and other callers) show.
    TStopDialog stopdialog;

    // Amount formats applied by decimales().
    int decimalesprecio = 2;
    int decimalestotal = 2;
    QString formatoprecio = QStringLiteral("#,0.00");
    QString formatoprecioedicion = QStringLiteral("0.00");
    QString formatototal = QStringLiteral("#,0.00");
    QString formatototaledicion = QStringLiteral("0.00");

    // Every dataset of the module, in creation order.
    const std::vector<engine::Dataset *> &datasets() const { return m_datasets; }
    engine::Dataset *dataset(const QString &name) const;
    // Tables this program has just written through cursors of its own (a
    // process such as the accounting link): every open table of the module
    // over one of them is re-read now, or as soon as it leaves its edit.
    // The refresher only hears of other programs' changes.
    void releer(const QStringList &ficheros);

    // Calculated-field events.
    // The amounts of an invoice header, as its calculated fields give them,
    // from its bases, VAT rates, withholding base and rate: a quota whose rate
    // is empty, and a total that needs it, are empty; an empty withholding
    // rate makes the withholding 0.
    struct ImportesFactura {
        std::optional<double> cuotas[3];
        double retencion = 0;
        std::optional<double> totales[3];
        std::optional<double> total;
    };
    ImportesFactura importesfactura(const double bases[4], const QVariant tipos[3], const QVariant &birpf,
                                    const QVariant &re1) const;

    // The totals of a supplier invoice, as its calculated fields give them:
    // the sum of three amounts rounded (bases, VAT quotas, surcharges); the
    // withholding from the bases' total and its rate (0 with no rate); and
    // the invoice's total.
    double sumaproveedor(long double a, long double b, long double c) const { return redondeo(a + b + c); }
    double retencionproveedor(double bases, const QVariant &tipo) const
    {
        return tipo.isNull() ? 0 : redondeo((long double)bases * (long double)tipo.toDouble() / 100);
    }
    double totalproveedor(double bases, double exenta, double cuotas, double recargos, double retencion) const
    {
        return redondeo((long double)bases + (long double)exenta + (long double)cuotas + (long double)recargos
                        - (long double)retencion);
    }

    void albCalcFields(engine::Dataset &d);
    void calbCalcFields(engine::Dataset &d);
    void calb1CalcFields(engine::Dataset &d) { calbCalcFields(d); }
    void lalbCalcFields(engine::Dataset &d);
    void cvivienCalcFields(engine::Dataset &d);
    void fproCalcFields(engine::Dataset &d);
    void frvivienCalcFields(engine::Dataset &d) { fproCalcFields(d); }
    void caixaCalcFields(engine::Dataset &d);

    // Error events.
    engine::ErrorAction cliPostError(engine::Dataset &d, const engine::EngineError &e);
    engine::ErrorAction cliEditError(engine::Dataset &d, const engine::EngineError &e);
    engine::ErrorAction caixaPostError(engine::Dataset &d, const engine::EngineError &e);
    engine::ErrorAction cobPostError(engine::Dataset &d, const engine::EngineError &e);

private:
    TSelfRefreshTable *tabla(const QString &name, const QString &alias, const QString &file);
    engine::Table *tablasimple(const QString &name, const QString &alias, const QString &file);
    engine::Query *consulta(const QString &name);
    TDataSource *fuente(const QString &name, engine::Dataset *dataset);
    void createDatasets();
    void createEvents();
    void aplicarformatos();
    double redondeo(long double value) const;
    void mostrarerror(engine::Dataset &d, const QString &linea2);

    QObject m_owner;                            // parent of the data sources
    std::vector<engine::Dataset *> m_datasets;  // owned, creation order
};

// The company data module in use, or nullptr before a company is selected.
extern Tdm1 *dm1;
// Frees the current dm1 (when any), creates a new one for the company the
// alias "nuvrarent" points at and applies its decimals. On failure dm1 stays
// nullptr and the engine's error is raised.
void creardm1();
// Frees dm1 and sets it to nullptr.
void liberardm1();

// A cursor of its own on a company table, on the index given (the primary
// key when empty), so that the shared cursors of the data module keep their
// order and range. Left closed when abrir is false, for events that must be
// set before it opens.
std::unique_ptr<engine::Table> tablapropia(const QString &fichero, const QString &indice = QString(),
                                           bool abrir = true);

// Name of a table file as the error messages show it: cut at its first "."
// and in upper case ("Clientes.DB" gives "CLIENTES").
QString nombretablamensaje(const QString &fileName);
