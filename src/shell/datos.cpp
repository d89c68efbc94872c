// The company data module: creation of every dataset with its index, master
// link and data source, the amount formats, calculated fields and the error
// events that turn key violations and locked records into messages.
#include "datos.h"

#include "refreshr.h"

#include "common/redondeo.h"
#include "engine/engineerror.h"
#include "engine/field.h"

#include <QFileInfo>
#include <QHash>

#include <cmath>

// Set by creardm1 and cleared by liberardm1. It is null before the first company opens and after a
// failed creation.
Tdm1 *dm1 = nullptr;

// Keeps the text before the first dot, in upper case. "Clientes.DB" gives "CLIENTES", and "caixa",
// which has no dot, gives "CAIXA".
QString nombretablamensaje(const QString &fileName)
{
    return fileName.section(QLatin1Char('.'), 0, 0).toUpper();
}

// Datasets are created in a fixed order and opened in two passes over that order, masters first.
// If anything throws, every dataset created so far is deleted in reverse order and the exception
// is rethrown. Data sources belong to m_owner.
Tdm1::Tdm1()
{
    try {
        createDatasets();
        createEvents();
        // Masters open before their details, so that every detail starts on
        // its master's current record.
        for (engine::Dataset *d : m_datasets) {
            // Only self-refreshing tables open here. Plain tables (xdiario, xsubcta, tablesql,
            // table347, extracto) and the two queries stay closed until their users open them.
            auto *t = qobject_cast<TSelfRefreshTable *>(d);
            if (t && !t->masterSource())
                t->open();
        }
        for (engine::Dataset *d : m_datasets) {
            auto *t = qobject_cast<TSelfRefreshTable *>(d);
            if (t && t->masterSource())
                t->open();
        }
    } catch (...) {
        for (auto it = m_datasets.rbegin(); it != m_datasets.rend(); ++it)
            delete *it;
        m_datasets.clear();
        throw;
    }
}

// If a close throws, for example on an unposted record, the dataset is cancelled and closed again.
// A second failure is ignored, so teardown always reaches the deletes.
Tdm1::~Tdm1()
{
    // Details first: close every dataset (a record still in edit or insert
    // is cancelled: teardown never stores what no window posted), then free
    // them in reverse order of creation.
    for (auto it = m_datasets.rbegin(); it != m_datasets.rend(); ++it) {
        engine::Dataset *d = *it;
        try {
            d->close();
        } catch (...) {
            try {
                d->cancel();
                d->close();
            } catch (...) {
            }
        }
    }
    for (auto it = m_datasets.rbegin(); it != m_datasets.rend(); ++it)
        delete *it;
    m_datasets.clear();
}

// Matches the dataset's name without regard to case and returns the first match in creation order,
// or null.
engine::Dataset *Tdm1::dataset(const QString &name) const
{
    for (engine::Dataset *d : m_datasets)
        if (d->name().compare(name, Qt::CaseInsensitive) == 0)
            return d;
    return nullptr;
}

// Compares each changed file's base name with each active, self-refreshing table's sqlName,
// ignoring case, so "/data/Clientes.DB" gives "Clientes". A matching table is marked changed. The
// refresher runs one pass at the end, and only if something matched.
void Tdm1::releer(const QStringList &ficheros)
{
    bool alguna = false;
    for (engine::Dataset *d : m_datasets) {
        auto *t = qobject_cast<TSelfRefreshTable *>(d);
        if (!t || !t->isActive() || !t->SelfRefreshEnabled())
            continue;
        for (const QString &fichero : ficheros)
            if (QFileInfo(fichero).completeBaseName().compare(t->sqlName(), Qt::CaseInsensitive) == 0) {
                t->tablacambiada();
                alguna = true;
                break;
            }
    }
    if (alguna)
        refresher().procesarpendientes();
}

// The order of push_back decides the opening passes and the reverse deletion. The table is left
// closed.
TSelfRefreshTable *Tdm1::tabla(const QString &name, const QString &alias, const QString &file)
{
    auto *t = new TSelfRefreshTable;
    t->setObjectName(name);
    t->setDatabaseName(alias);
    t->setTableName(file);
    m_datasets.push_back(t);
    return t;
}

engine::Table *Tdm1::tablasimple(const QString &name, const QString &alias, const QString &file)
{
    auto *t = new engine::Table;
    t->setObjectName(name);
    t->setDatabaseName(alias);
    t->setTableName(file);
    m_datasets.push_back(t);
    return t;
}

// Queries always use the company alias.
engine::Query *Tdm1::consulta(const QString &name)
{
    auto *q = new engine::Query;
    q->setObjectName(name);
    q->setDatabaseName(aliasempresa);
    m_datasets.push_back(q);
    return q;
}

// Data sources are parented to m_owner rather than kept in m_datasets, so the dataset loops never
// see them.
TDataSource *Tdm1::fuente(const QString &name, engine::Dataset *dataset)
{
    return new TDataSource(name, dataset, &m_owner);
}

void Tdm1::createDatasets()
{
    // e is the company database and c the shared one. Only infor, infor1 and extracto live in the
    // shared folder.
    const QString &e = aliasempresa;
    const QString &c = aliascompartida;

    params = tabla("params", e, "PARAMS.DB");
    cli = tabla("cli", e, "Clientes.DB");
    fam = tabla("fam", e, "Familias.db");
    fpago = tabla("fpago", e, "fpago.DB");
    cta = tabla("cta", e, "cuentas.DB");
    caixa = tabla("caixa", e, "caixa");
    pen = tabla("pen", e, "pendient.DB");
    cob = tabla("cob", e, "cobros.DB");
    infor = tabla("infor", c, "infor.DB");
    infor1 = tabla("infor1", c, "infor1.DB");
    // infor1 follows infor: its rows are those whose PADRE equals the current infor CODIGO.
    infor1->setIndexFieldNames("PADRE");
    infor1->setMasterSource(infor, "CODIGO");
    saldos = tabla("saldos", e, "saldos.DB");
    querysql = consulta("querysql");
    conta = tabla("conta", e, "contable.DB");
    xdiario = tablasimple("xdiario", e, "XDIARIO.DBF");
    xsubcta = tablasimple("xsubcta", e, "Xsubcta.DBF");
    xsubcta->setIndexName("COD");
    calles = tabla("calles", e, "Calles.DB");
    pueblos = tabla("pueblos", e, "Pueblos.DB");
    calles->setIndexName("xpueblo");
    calles->setMasterSource(pueblos, "IdPueblo");
    pueblos->setIndexName("xprov");
    pueblos->setMasterFields("IdProvincia");  // no master source: the towns of every province
    provin = tabla("provin", e, "provincias.DB");
    alb = tabla("alb", e, "CABALB.DB");
    lalb = tabla("lalb", e, "LINALB.DB");
    lalb->setIndexFieldNames("Serie;Albaran");
    lalb->setMasterSource(alb, "Serie;Albaran");
    copiapen = tabla("copiapen", e, "PENDIENT.DB");
    pro = tabla("pro", e, "proveedo.DB");
    congi = tabla("congi", e, "conceptosgi.DB");
    fpro = tabla("fpro", e, "FRAPROV.DB");
    penp = tabla("penp", e, "Pendientep.DB");
    cobp = tabla("cobp", e, "cobrosp.db");
    vivien = tabla("vivien", e, "inmuebles.DB");
    tipov = tabla("tipov", e, "tipov.db");
    fvivien = tabla("fvivien", e, "finmuebles.DB");
    fvivien->setIndexFieldNames("Ref");
    fvivien->setMasterSource(vivien, "Codigo");
    cvivien = tabla("cvivien", e, "cinmuebles.db");
    cvivien->setIndexFieldNames("Codigo");
    cvivien->setMasterSource(vivien, "Codigo");
    tiposd = tabla("tiposd", e, "tipodocumentos.DB");
    dvivien = tabla("dvivien", e, "dinmuebles.DB");
    dvivien->setIndexFieldNames("Codigo");
    dvivien->setMasterSource(vivien, "Codigo");
    profes = tabla("profes", e, "profesiones.DB");
    nacio = tabla("nacio", e, "nacionalidad.db");
    contactos = tabla("contactos", e, "contactos.DB");
    tipoc = tabla("tipoc", e, "tipoconta.DB");
    inciden = tabla("inciden", e, "cincidencias.DB");
    inciden->setIndexFieldNames("Codigo");
    inciden->setMasterSource(cli, "Codigo");
    tinciden = tabla("tinciden", e, "tinciden.DB");
    dclientes = tabla("dclientes", e, "dclientes.DB");
    dclientes->setIndexFieldNames("Codigo");
    dclientes->setMasterSource(cli, "Codigo");
    frvivien = tabla("frvivien", e, "FRAPROV.DB");
    frvivien->setIndexName("vivien");
    frvivien->setMasterSource(vivien, "Codigo");
    tipop = tabla("tipop", e, "tipop.db");
    plantillas = tabla("plantillas", e, "plantillas.DB");
    calb = tabla("calb", e, "CABALB.DB");
    calb->setIndexName("viv");
    calb->setMasterSource(vivien, "Codigo");
    tablesql = tablasimple("tablesql", e, QString());
    Query1 = consulta("Query1");
    table347 = tablasimple("table347", e, "347.db");
    vivien1 = tabla("vivien1", e, "inmuebles.DB");
    calb1 = tabla("calb1", e, "CABALB.DB");
    calb1->setIndexName("icliente");
    calb1->setMasterSource(cli, "Codigo");
    extracto = tablasimple("extracto", c, "extracto.db");

    dsparams = fuente("dsparams", params);
    dscli = fuente("dscli", cli);
    dsfam = fuente("dsfam", fam);
    dsfpago = fuente("dsfpago", fpago);
    dscta = fuente("dscta", cta);
    dscaixa = fuente("dscaixa", caixa);
    dspen = fuente("dspen", pen);
    dscob = fuente("dscob", cob);
    dsinfor = fuente("dsinfor", infor);
    dsinfor1 = fuente("dsinfor1", infor1);
    dssaldos = fuente("dssaldos", saldos);
    dsquersysql = fuente("dsquersysql", querysql);
    dsconta = fuente("dsconta", conta);
    dsxdiario = fuente("dsxdiario", xdiario);
    dscalles = fuente("dscalles", calles);
    dspueblos = fuente("dspueblos", pueblos);
    dsprovin = fuente("dsprovin", provin);
    dsalb = fuente("dsalb", alb);
    dslalb = fuente("dslalb", lalb);
    dscopiapen = fuente("dscopiapen", copiapen);
    dspro = fuente("dspro", pro);
    dscongi = fuente("dscongi", congi);
    dsfpro = fuente("dsfpro", fpro);
    dspenp = fuente("dspenp", penp);
    dscobp = fuente("dscobp", cobp);
    dsvivien = fuente("dsvivien", vivien);
    dstipov = fuente("dstipov", tipov);
    dsfvivien = fuente("dsfvivien", fvivien);
    dscvivien = fuente("dscvivien", cvivien);
    dstiposd = fuente("dstiposd", tiposd);
    dsdvivien = fuente("dsdvivien", dvivien);
    dsprofes = fuente("dsprofes", profes);
    dsnacio = fuente("dsnacio", nacio);
    dscontactos = fuente("dscontactos", contactos);
    dstipoc = fuente("dstipoc", tipoc);
    dsinciden = fuente("dsinciden", inciden);
    dstinciden = fuente("dstinciden", tinciden);
    dsdclientes = fuente("dsdclientes", dclientes);
    dsfrvivien = fuente("dsfrvivien", frvivien);
    dstipop = fuente("dstipop", tipop);
    dsplantillas = fuente("dsplantillas", plantillas);
    dscalb = fuente("dscalb", calb);
    ds347 = fuente("ds347", table347);
    dsvivien1 = fuente("dsvivien1", vivien1);
    dscalb1 = fuente("dscalb1", calb1);
    dsextracto = fuente("dsextracto", extracto);

    // What hangs from a property or a tenant: while a new one is typed with
    // the code of a stored one, its pages show none of that one's rows.
    for (engine::Table *detalle : {fvivien, cvivien, dvivien, frvivien, calb, inciden, dclientes, calb1})
        detalle->setHideStoredMasterRows(true);

    // Lookup fields resolve through the module's datasets. The second
    // cursors (vivien1, copiapen, calb, calb1, frvivien) show no lookups.
    const QList<engine::Dataset *> vistas = {vivien1, copiapen, calb, calb1, frvivien};
    // Every dataset outside vistas gets every source, including itself, registered under the
    // source's name.
    const QList<engine::Dataset *> fuentes = {cli, fpago, profes, nacio, vivien1, tipov, pro,
                                              tiposd, tinciden, tipop, tipoc, vivien};
    for (engine::Dataset *d : m_datasets) {
        if (vistas.contains(d))
            continue;
        for (engine::Dataset *f : fuentes)
            d->setLookupSource(f->name(), f);
    }
}

// Calculated fields, error handlers, empty-amount defaults and format reapplication are wired
// here, before any dataset opens.
void Tdm1::createEvents()
{
    alb->onCalcFields = [this](engine::Dataset &d) { albCalcFields(d); };
    calb->onCalcFields = [this](engine::Dataset &d) { calbCalcFields(d); };
    calb1->onCalcFields = [this](engine::Dataset &d) { calb1CalcFields(d); };
    lalb->onCalcFields = [this](engine::Dataset &d) { lalbCalcFields(d); };
    cvivien->onCalcFields = [this](engine::Dataset &d) { cvivienCalcFields(d); };
    fpro->onCalcFields = [this](engine::Dataset &d) { fproCalcFields(d); };
    frvivien->onCalcFields = [this](engine::Dataset &d) { frvivienCalcFields(d); };
    caixa->onCalcFields = [this](engine::Dataset &d) { caixaCalcFields(d); };

    auto postError = [this](engine::Dataset &d, const engine::EngineError &e) { return cliPostError(d, e); };
    auto editError = [this](engine::Dataset &d, const engine::EngineError &e) { return cliEditError(d, e); };
    for (engine::Dataset *d : {static_cast<engine::Dataset *>(cli), static_cast<engine::Dataset *>(fam),
                               static_cast<engine::Dataset *>(fpago), static_cast<engine::Dataset *>(cta)})
        d->onPostError = postError;
    // Locked-record errors on edit and on delete share one handler. cobp uses it on post too, so a
    // key clash on cobp is not handled.
    for (engine::Dataset *d : std::initializer_list<engine::Dataset *>{cli, fam, fpago, cta, caixa, pen, cob, cobp}) {
        d->onEditError = editError;
        d->onDeleteError = editError;
    }
    cobp->onPostError = editError;
    params->onEditError = editError;
    // caixa and pen both retry their post with the next autonum; cob retries with the next clave.
    caixa->onPostError = [this](engine::Dataset &d, const engine::EngineError &e) { return caixaPostError(d, e); };
    pen->onPostError = [this](engine::Dataset &d, const engine::EngineError &e) { return caixaPostError(d, e); };
    cob->onPostError = [this](engine::Dataset &d, const engine::EngineError &e) { return cobPostError(d, e); };

    // An amount box left empty stores 0.
    auto ceros = [](const QStringList &importes) {
        // The list is captured by value, so each closure keeps its own copy. Names missing from a
        // dataset are skipped.
        return [importes](engine::Dataset &d) {
            for (const QString &n : importes)
                if (engine::Field *f = d.findField(n); f && f->isNull())
                    f->setAsFloat(0);
        };
    };
    const QStringList importescabecera = {"Base0", "Base1", "Base2", "Base3", "Birpf"};
    for (engine::Dataset *d : std::initializer_list<engine::Dataset *>{alb, calb, calb1})
        d->beforePost = ceros(importescabecera);
    const QStringList importesproveedor = {"Base1", "Base2", "Base3", "Cuotai1", "Cuotai2", "Cuotai3",
                                           "Cuotar1", "Cuotar2", "Cuotar3", "Baseexe"};
    for (engine::Dataset *d : std::initializer_list<engine::Dataset *>{fpro, frvivien})
        d->beforePost = ceros(importesproveedor);

    // Fields are made again at every open: the amount formats follow them.
    for (engine::Dataset *d : std::initializer_list<engine::Dataset *>{alb, lalb, fpro})
        d->afterOpen = [this](engine::Dataset &) { aplicarformatos(); };
}

// Decimals --------------------------------------------------------------------

void Tdm1::decimales()
{
    // Reads the current params record, so params must be open on its row. creardm1 calls this
    // right after construction. Negative counts count as 0. A price count of 2 gives "#,0.00" for
    // display and "0.00" for editing; 0 gives "#,0." and "0.".
    decimalesprecio = params->fieldByName("Decimalesp").asInteger();
    decimalestotal = params->fieldByName("Decimalest").asInteger();
    const QString ceros = QString(qMax(0, decimalesprecio), QLatin1Char('0'));
    const QString cerost = QString(qMax(0, decimalestotal), QLatin1Char('0'));
    formatoprecio = QStringLiteral("#,0.") + ceros;
    formatoprecioedicion = QStringLiteral("0.") + ceros;
    formatototal = QStringLiteral("#,0.") + cerost;
    formatototaledicion = QStringLiteral("0.") + cerost;
    aplicarformatos();
}

// Closed datasets and missing fields are skipped. A later open reapplies the formats through
// afterOpen.
void Tdm1::aplicarformatos()
{
    auto poner = [](engine::Dataset *d, const QStringList &names, const QString &display,
                    const QString &edit) {
        if (!d->isActive())
            return;
        for (const QString &n : names)
            if (engine::Field *f = d->findField(n)) {
                f->setDisplayFormat(display);
                f->setEditFormat(edit);
            }
    };
    poner(alb,
          {"total", "Base0", "Base1", "Base2", "Base3", "total1", "total2", "total3", "iiva1",
           "iiva2", "iiva3", "ire1", "ire2", "ire3"},
          formatototal, formatototaledicion);
    poner(lalb, {"importe"}, formatototal, formatototaledicion);
    poner(fpro,
          {"Base1", "Base2", "Base3", "Cuotai1", "Cuotai2", "Cuotai3", "Cuotar1", "Cuotar2",
           "Cuotar3", "totb", "toti", "totr", "Baseexe", "totalfra", "iretencion"},
          formatototal, formatototaledicion);
    poner(lalb, {"Precio"}, formatoprecio, formatoprecioedicion);
    // Rates as they are: "21", "19", "7,5" (VAT and IRPF alike).
    poner(alb, {"Iva1", "Iva2", "Iva3", "Re1", "Re2", "Re3"}, QStringLiteral("0.##"), QStringLiteral("0.##"));
}

// Calculated fields -------------------------------------------------------------

double Tdm1::redondeo(long double value) const
{
    // Every calculated amount is rounded to the total's decimals.
    return redondea(decimalestotal, value);
}

namespace {

// A field's name given as a literal, made a string once per thread: the
// dataset finds a name it has seen by the address of its text, so a
// calculation run row after row builds no string.
const QString &nombre(const char *name)
{
    // The cache is keyed by pointer, not by text, so only the same literal address hits. Two equal
    // literals at different addresses get separate entries.
    thread_local QHash<const char *, QString> hechos;
    auto it = hechos.constFind(name);
    if (it == hechos.constEnd())
        it = hechos.insert(name, QString::fromLatin1(name));
    return *it;
}

// One item of a calculation: an empty operand or a failed read skips it.
void item(const std::function<void()> &f)
{
    engine::calcItem(f);
}

// As item(), but a failure sets the target to 0.
void itemcero(engine::Dataset &d, const char *target, const std::function<void()> &f)
{
    // The reset itself runs as an item, so a failure to write 0 is skipped too.
    if (!engine::calcItem(f))
        engine::calcItem([&] { d.fieldByName(nombre(target)).setAsFloat(0); });
}

long double v(engine::Dataset &d, const char *name)
{
    // Strict read: an empty rate or quantity fails the item instead of counting as 0.
    return d.fieldByName(nombre(name)).asFloatStrict();
}

// An amount: an empty one counts as 0 (a rate or a quantity must be there).
long double importe(engine::Dataset &d, const char *name)
{
    return d.fieldByName(nombre(name)).asFloat();
}

void set(engine::Dataset &d, const char *name, double value)
{
    d.fieldByName(nombre(name)).setAsFloat(value);
}

} // namespace

void Tdm1::albCalcFields(engine::Dataset &d)
{
    // tbase adds the four bases; then the invoice amounts are worked out as for calb.
    item([&] { set(d, "tbase", redondeo(importe(d, "Base0") + importe(d, "Base1") + importe(d, "Base2") + importe(d, "Base3"))); });
    calbCalcFields(d);
}

// With 2 decimals, Base0 10, Base1 100, Iva1 21, Birpf 100, Re1 15, Base2 and Base3 0, and Iva2
// and Iva3 empty: cuota 21, retencion 15, first total 100+21−15=106, and total 10+106=116. An
// empty rate leaves its cuota and total unset.
Tdm1::ImportesFactura Tdm1::importesfactura(const double bases[4], const QVariant tipos[3], const QVariant &birpf,
                                            const QVariant &re1) const
{
    ImportesFactura i;
    for (int n = 0; n < 3; ++n)
        if (!tipos[n].isNull())
            i.cuotas[n] = redondeo((long double)bases[n + 1] * (long double)tipos[n].toDouble() / 100);
    if (!re1.isNull())
        i.retencion = redondeo((long double)birpf.toDouble() * (long double)re1.toDouble() / 100);
    if (i.cuotas[0])
        i.totales[0] = redondeo((long double)bases[1] + (long double)*i.cuotas[0] - (long double)i.retencion);
    for (int n = 1; n < 3; ++n)
        if (i.cuotas[n])
            i.totales[n] = redondeo((long double)bases[n + 1] + (long double)*i.cuotas[n]);
    // The reduced and super-reduced parts count only with a base, and then
    // their total must be there.
    long double tramos[2] = {0, 0};
    for (int n = 1; n < 3; ++n)
        if (bases[n + 1] != 0) {
            // Base2 = 50 with Iva2 empty has no total, so the invoice total stays unset.
            if (!i.totales[n])
                return i;
            tramos[n - 1] = *i.totales[n];
        }
    // Without a first-rate total, no invoice total is produced even if other parts exist.
    if (i.totales[0])
        i.total = redondeo((long double)bases[0] + (long double)*i.totales[0] + tramos[0] + tramos[1]);
    return i;
}

// Unset amounts leave their fields as they were. ire1 is always written.
void Tdm1::calbCalcFields(engine::Dataset &d)
{
    item([&] {
        const double bases[4] = {double(importe(d, "Base0")), double(importe(d, "Base1")),
                                 double(importe(d, "Base2")), double(importe(d, "Base3"))};
        const auto valor = [&d](const char *name) { return d.fieldByName(nombre(name)).value(); };
        const QVariant tipos[3] = {valor("Iva1"), valor("Iva2"), valor("Iva3")};
        const ImportesFactura i = importesfactura(bases, tipos, valor("Birpf"), valor("Re1"));
        static const char *const cuotas[] = {"iiva1", "iiva2", "iiva3"};
        static const char *const totales[] = {"total1", "total2", "total3"};
        for (int n = 0; n < 3; ++n) {
            if (i.cuotas[n])
                set(d, cuotas[n], *i.cuotas[n]);
            if (i.totales[n])
                set(d, totales[n], *i.totales[n]);
        }
        set(d, "ire1", i.retencion);
        if (i.total)
            set(d, "total", *i.total);
    });
}

void Tdm1::lalbCalcFields(engine::Dataset &d)
{
    // birpf reads the importe written on the line before, so the order matters.
    item([&] { set(d, "importe", redondeo(v(d, "Cantidad") * v(d, "Precio"))); });
    item([&] { set(d, "birpf", redondeo(v(d, "importe") * v(d, "Irpf") / 100)); });
}

void Tdm1::cvivienCalcFields(engine::Dataset &d)
{
    // Each step reads the previous results, and a failed step writes 0 for the next ones. Cantidad
    // 2, Pvp 50, Iva 21, Irpf 19 give base 100, biva 21, birpf 19 and importe 102.
    itemcero(d, "base", [&] { set(d, "base", redondeo(v(d, "Cantidad") * v(d, "Pvp"))); });
    itemcero(d, "biva", [&] { set(d, "biva", redondeo(v(d, "base") * v(d, "Iva") / 100)); });
    itemcero(d, "birpf", [&] { set(d, "birpf", redondeo(v(d, "base") * v(d, "Irpf") / 100)); });
    itemcero(d, "importe", [&] { set(d, "importe", redondeo(v(d, "base") + v(d, "biva") - v(d, "birpf"))); });
}

void Tdm1::fproCalcFields(engine::Dataset &d)
{
    auto suma = [this, &d](const char *a, const char *b, const char *c) {
        return sumaproveedor(importe(d, a), importe(d, b), importe(d, c));
    };
    // The partial sums come first because iretencion and totalfra read totb, toti and totr.
    itemcero(d, "totb", [&] { set(d, "totb", suma("Base1", "Base2", "Base3")); });
    itemcero(d, "toti", [&] { set(d, "toti", suma("Cuotai1", "Cuotai2", "Cuotai3")); });
    itemcero(d, "totr", [&] { set(d, "totr", suma("Cuotar1", "Cuotar2", "Cuotar3")); });
    itemcero(d, "iretencion", [&] {
        // An empty rate leaves no withholding.
        set(d, "iretencion", retencionproveedor(double(v(d, "totb")), QVariant(double(v(d, "Retencion")))));
    });
    itemcero(d, "totalfra", [&] {
        set(d, "totalfra", totalproveedor(double(v(d, "totb")), double(importe(d, "Baseexe")), double(v(d, "toti")),
                                          double(v(d, "totr")), double(v(d, "iretencion"))));
    });
}

void Tdm1::caixaCalcFields(engine::Dataset &d)
{
    try {
        // Any failure, such as a missing field or a lookup error, is swallowed, leaving nomcta as
        // it was so the row still shows.
        const QString tipocta = d.fieldByName(QStringLiteral("Tipocta")).asString();
        const QString cuenta = d.fieldByName(QStringLiteral("Cuenta")).asString();
        engine::Field &nomcta = d.fieldByName(QStringLiteral("nomcta"));
        // A tenant's name (50) is cut to the column's width (30).
        if (tipocta == QLatin1String("O")) {
            nomcta.setAsString(cta->lookup(QStringLiteral("codigo"), cuenta, QStringLiteral("nombre"))
                                   .toString().left(nomcta.size()));
        } else if (tipocta == QLatin1String("C")) {
            // Tenant subaccount: "43" followed by the zero-padded tenant number.
            bool ok = false;
            // The text after the first two characters, up to 10 of them, is read as a number:
            // "430000123" gives 123. Text that does not parse leaves nomcta untouched.
            const double numero = cuenta.mid(2, 10).trimmed().toDouble(&ok);
            if (ok)
                nomcta.setAsString(cli->lookup(QStringLiteral("codigo"), numero, QStringLiteral("nombre"))
                                       .toString().left(nomcta.size()));
        }
    } catch (...) {
    }
}

// Error events ---------------------------------------------------------------------

void Tdm1::mostrarerror(engine::Dataset &d, const QString &linea2)
{
    // A table is named by its file ("CLIENTES"), any other dataset by its own name.
    QString file = d.name();
    if (auto *t = qobject_cast<engine::Table *>(&d))
        file = t->tableName();
    // The two lines of the message.
    stopdialog.text = QStringLiteral("Error en la tabla ") + nombretablamensaje(file) + QLatin1Char('\n') + linea2;
    stopdialog.show();
}

engine::ErrorAction Tdm1::cliPostError(engine::Dataset &d, const engine::EngineError &e)
{
    // Only key violations are handled. Fail passes any other error on, while Abort drops the post
    // after the message.
    if (e.code() != engine::KeyViolation)
        return engine::ErrorAction::Fail;
    mostrarerror(d, QStringLiteral("Código ya existe"));
    return engine::ErrorAction::Abort;
}

engine::ErrorAction Tdm1::cliEditError(engine::Dataset &d, const engine::EngineError &e)
{
    // Only a record locked elsewhere is reported; other errors pass on.
    if (e.code() != engine::RecordLocked)
        return engine::ErrorAction::Fail;
    mostrarerror(d, QStringLiteral("Registro está bloqueado por otro usuario"));
    return engine::ErrorAction::Abort;
}

namespace {

// Raises a numeric key field by one for another try of the post; a key the
// engine assigns cannot be raised and the error stands.
engine::ErrorAction siguienteclave(engine::Dataset &d, const engine::EngineError &e, const QString &name)
{
    // With autonum 57 clashing, the field becomes 58 and the post is retried, once more for each
    // clash. An error naming no fields is taken as a clash on this key.
    if (e.code() != engine::KeyViolation)
        return engine::ErrorAction::Fail;
    engine::Field *f = d.findField(name);
    if (!f || f->isReadOnly())
        return engine::ErrorAction::Fail;
    // Only a clash on that key is cured by the next number.
    if (!e.fields().isEmpty() && !e.fields().contains(name, Qt::CaseInsensitive))
        return engine::ErrorAction::Fail;
    f->setAsFloat(f->asFloat() + 1);
    return engine::ErrorAction::Retry;
}

} // namespace

engine::ErrorAction Tdm1::caixaPostError(engine::Dataset &d, const engine::EngineError &e)
{
    return siguienteclave(d, e, QStringLiteral("autonum"));
}

engine::ErrorAction Tdm1::cobPostError(engine::Dataset &d, const engine::EngineError &e)
{
    return siguienteclave(d, e, QStringLiteral("clave"));
}

// Creation and release of dm1 ---------------------------------------------------------

void liberardm1()
{
    // Deleting null is a no-op, so this can be called with no module.
    delete dm1;
    dm1 = nullptr;
}

// The caller owns the table. It uses the company database and opens only when asked.
std::unique_ptr<engine::Table> tablapropia(const QString &fichero, const QString &indice, bool abrir)
{
    auto t = std::make_unique<engine::Table>();
    t->setDatabaseName(aliasempresa);
    t->setTableName(fichero);
    t->setIndexName(indice);
    if (abrir)
        t->open();
    return t;
}

void creardm1()
{
    // The old module goes first. If construction or decimales() throws, dm1 stays null and the
    // unique_ptr frees the new module.
    liberardm1();
    auto nuevo = std::make_unique<Tdm1>();
    nuevo->decimales();
    dm1 = nuevo.release();
}
