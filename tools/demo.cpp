// Demo data with Spanish names, addresses, tax identifiers and bank
// accounts whose check digits are right: reference lists, tenants and
// properties written in bulk transactions, the billing through the
// program's own routines.
#include "demo.h"

#include "billing/cierrecajdlg.h"
#include "billing/facturacion.h"
#include "billing/pagos.h"
#include "billing/penbrw.h"
#include "billing/penddlg.h"
#include "billing/penpbrw.h"
#include "billing/pendientes.h"

#include "shell/datos.h"
#include "shell/plantillasdefecto.h"
#include "shell/tablas.h"

#include "common/errores.h"
#include "common/ficheroini.h"
#include "common/letras.h"
#include "common/redondeo.h"
#include "engine/database.h"
#include "engine/engineerror.h"
#include "engine/field.h"
#include "engine/session.h"
#include "engine/table.h"
#include "forms/uiservices.h"

#include <QDate>
#include <QDir>

#include <cmath>
#include <optional>
#include <random>

#include <sqlite3.h>

namespace demo {

namespace {

// Each tenant's name is one first name from here followed by two surnames drawn from apellidos.
const char *const nombres[] = {
    "Antonio", "José", "Manuel", "Francisco", "David", "Juan", "Javier", "Daniel", "Carlos",
    "Jesús", "Alejandro", "Miguel", "Rafael", "Pablo", "Sergio", "Fernando", "Jorge", "Luis",
    "Alberto", "Álvaro", "María", "Carmen", "Ana", "Isabel", "Laura", "Cristina", "Marta",
    "Lucía", "Pilar", "Elena", "Rosa", "Paula", "Raquel", "Sara", "Beatriz", "Nuria", "Silvia",
    "Patricia", "Mercedes", "Inmaculada",
};
const char *const apellidos[] = {
    "García", "Rodríguez", "González", "Fernández", "López", "Martínez", "Sánchez", "Pérez",
    "Gómez", "Martín", "Jiménez", "Ruiz", "Hernández", "Díaz", "Moreno", "Muñoz", "Álvarez",
    "Romero", "Alonso", "Gutiérrez", "Navarro", "Torres", "Domínguez", "Vázquez", "Ramos",
    "Gil", "Ramírez", "Serrano", "Blanco", "Molina", "Morales", "Suárez", "Ortega", "Delgado",
    "Castro", "Ortiz", "Rubio", "Marín", "Sanz", "Iglesias", "Medina", "Garrido", "Cortés",
    "Castillo", "Santos", "Lozano", "Guerrero", "Cano", "Prieto", "Méndez",
};
// "C/" fills three of the six slots, so it is drawn about half the time.
const char *const vias[] = {"C/", "Avda.", "Pza.", "Pº", "C/", "C/"};
const char *const calles[] = {
    "Mayor", "Real", "San Vicente", "Colón", "de la Paz", "Valencia", "Alicante", "Castellón",
    "Blasco Ibáñez", "Reyes Católicos", "del Mar", "Gran Vía", "San Juan", "Cervantes",
    "Sorolla", "Jaume I", "de la Constitución", "Doctor Fleming", "Ramón y Cajal", "Pintor Sorolla",
    "Los Naranjos", "Las Palmeras", "del Puerto", "de la Estación", "Maestro Serrano",
};
// One row keeps town, postal code, province and phone prefix together, so a drawn address and its
// phone agree.
struct Pueblo {
    const char *pueblo;
    const char *cp;
    const char *provincia;
    const char *prefijo;
};
const Pueblo pueblos[] = {
    {"Valencia", "46001", "Valencia", "96"},     {"Torrent", "46900", "Valencia", "96"},
    {"Gandia", "46700", "Valencia", "96"},       {"Paterna", "46980", "Valencia", "96"},
    {"Sagunto", "46500", "Valencia", "96"},      {"Alicante", "03001", "Alicante", "96"},
    {"Elche", "03201", "Alicante", "96"},        {"Benidorm", "03501", "Alicante", "96"},
    {"Torrevieja", "03181", "Alicante", "96"},   {"Castellón", "12001", "Castellón", "964"},
    {"Vila-real", "12540", "Castellón", "964"},  {"Murcia", "30001", "Murcia", "968"},
    {"Cartagena", "30201", "Murcia", "968"},     {"Albacete", "02001", "Albacete", "967"},
    {"Madrid", "28001", "Madrid", "91"},         {"Barcelona", "08001", "Barcelona", "93"},
};
// Bank entity codes. The drawn code goes into ENTIDAD and into the first check digit of the
// account.
const char *const bancos[] = {"2100", "0049", "0182", "0081", "2038", "3058", "0075", "1465"};
// The tipov code is the position plus one. generar treats 4 and 7 as premises and 5 and 8 as
// garages, so the order matters.
const char *const tiposvivienda[] = {"Piso", "Apartamento", "Ático", "Local comercial",
                                     "Plaza de garaje", "Chalet", "Oficina", "Trastero"};
const char *const profesiones[] = {"Administrativo", "Profesor", "Enfermera", "Ingeniero",
                                   "Comercial", "Camarero", "Médico", "Abogado", "Estudiante",
                                   "Jubilado", "Autónomo", "Funcionario"};
const char *const nacionalidades[] = {"Española", "Francesa", "Italiana", "Británica", "Alemana",
                                      "Rumana", "Marroquí", "Colombiana", "Argentina", "Ecuatoriana"};
// Unlike the other lists, these codes are given as text, not numbered by position.
const char *const tiposdocumento[][2] = {{"CO", "Contrato de arrendamiento"}, {"DN", "DNI / NIE"},
                                         {"NO", "Nómina"}, {"FI", "Justificante de fianza"},
                                         {"SE", "Póliza de seguro"}, {"IN", "Inventario"}};
const char *const tiposincidencia[] = {"Avería", "Retraso en el pago", "Queja vecinal",
                                       "Reparación", "Visita", "Renovación de contrato"};
const char *const tiposproveedor[] = {"Mantenimiento", "Suministros", "Seguros",
                                      "Administración de fincas", "Asesoría"};
const char *const tiposcontacto[] = {"CLIENTE POTENCIAL", "PROPIETARIO", "PROVEEDOR", "OTROS"};

// Element count of a built-in array, as int, for loops and for the bounds of Azar::entre.
template <typename T, std::size_t N>
constexpr int cuenta(const T (&)[N]) { return int(N); }

// Every random choice comes from one mt19937 seeded with n.semilla. The same seed and counts
// repeat a run only while the draws happen in the same order: adding or moving a draw changes
// everything generated after it. The distribution's output can also differ between standard
// library implementations.
class Azar {
public:
    explicit Azar(unsigned seed) : m_gen(seed) {}
    // Both ends are inclusive, and a must not exceed b.
    int entre(int a, int b) { return std::uniform_int_distribution<int>(a, b)(m_gen); }
    template <typename T, std::size_t N>
    const T &de(const T (&list)[N]) { return list[entre(0, int(N) - 1)]; }
    // True in porcentaje of 100 draws on average: 0 never, 100 always.
    bool siono(int porcentaje) { return entre(1, 100) <= porcentaje; }

private:
    std::mt19937 m_gen;
};

// The lists hold UTF-8 literals with accents, so every one is converted through this function.
QString u(const char *text) { return QString::fromUtf8(text); }

// Check digit of one half of a Spanish bank account number.
int digitocontrol(const QString &diez)
{
    static const int pesos[] = {1, 2, 4, 8, 5, 10, 9, 7, 3, 6};
    int suma = 0;
    for (int k = 0; k < 10; ++k)
        suma += diez.at(k).digitValue() * pesos[k];
    const int dc = 11 - suma % 11;
    return dc == 11 ? 0 : dc == 10 ? 1 : dc;
}

QString dni(int numero)
{
    static const char letras[] = "TRWAGMYFPDXBNJZSQVHLCKE";
    // Eight zero-padded digits followed by the letter at index numero mod 23. generar draws
    // numbers from 10000000 to 79999999, so no padding is ever needed there.
    return QStringLiteral("%1%2").arg(numero, 8, 10, QLatin1Char('0')).arg(QLatin1Char(letras[numero % 23]));
}

// Random digits are added after the prefix until there are nine, grouped three by three. For
// example, prefix "964" gives "964 123 456", and an empty prefix gives nine random digits.
QString telefono(Azar &a, const char *prefijo)
{
    QString digits = u(prefijo);
    while (digits.size() < 9)
        digits += QChar(u'0' + a.entre(0, 9));
    return digits.left(3) + QLatin1Char(' ') + digits.mid(3, 3) + QLatin1Char(' ') + digits.mid(6);
}

QString sinacentos(QString s)
{
    // Form D splits an accented letter into its base letter and a combining mark, and dropping the
    // marks turns "Núñez" into "Nunez".
    s = s.normalized(QString::NormalizationForm_D);
    QString out;
    for (QChar c : s)
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    return out;
}

// Inserts of one table through one prepared statement, inside the caller's
// transaction; values are stored as the engine stores them (text as UTF-8,
// numbers as reals, dates as ISO text, logicals as 0/1).
class Insercion {
public:
    // One placeholder per field, with table and columns quoted. For example, tipov with {"Codigo",
    // "Nombre"} becomes INSERT INTO "tipov"("Codigo", "Nombre") VALUES(?, ?). A prepare error
    // throws.
    Insercion(engine::Database &db, const QString &table, const QStringList &fields) : m_db(db)
    {
        QStringList marks;
        for (int k = 0; k < fields.size(); ++k)
            marks << QStringLiteral("?");
        const QByteArray sql = QStringLiteral("INSERT INTO \"%1\"(%2) VALUES(%3)")
                                   .arg(table, QLatin1Char('"') + fields.join(QStringLiteral("\", \"")) + QLatin1Char('"'),
                                        marks.join(QStringLiteral(", ")))
                                   .toUtf8();
        if (sqlite3_prepare_v2(db.handle(), sql.constData(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK)
            fallo();
    }
    // The statement is finalized when the object goes out of scope, which in referencias and
    // generar comes after the commit.
    ~Insercion() { sqlite3_finalize(m_stmt); }
    Insercion(const Insercion &) = delete;
    Insercion &operator=(const Insercion &) = delete;

    // Values are bound by position in the constructor's field order. Clearing the bindings first
    // makes a short list leave the remaining columns NULL instead of keeping the previous row's
    // values.
    void fila(const QVariantList &values)
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        for (int k = 0; k < values.size(); ++k) {
            const QVariant &v = values.at(k);
            const int i = k + 1;
            // Int goes in as a 64-bit integer, Double as a real, Bool as 0/1 and a date as ISO
            // text. Every other type, strings included, falls to the text branch.
            switch (v.typeId()) {
            case QMetaType::Double:
                sqlite3_bind_double(m_stmt, i, v.toDouble());
                break;
            case QMetaType::Int:
                sqlite3_bind_int64(m_stmt, i, v.toLongLong());
                break;
            case QMetaType::Bool:
                sqlite3_bind_int(m_stmt, i, v.toBool() ? 1 : 0);
                break;
            case QMetaType::QDate:
                texto(i, v.toDate().toString(Qt::ISODate));
                break;
            default:
                // Empty text is stored as NULL, not as an empty string. For example, u("") in a
                // row becomes NULL.
                if (v.isNull() || v.toString().isEmpty())
                    sqlite3_bind_null(m_stmt, i);
                else
                    texto(i, v.toString());
            }
        }
        // Any result other than DONE, such as a constraint failure, throws with the connection's
        // last error.
        if (sqlite3_step(m_stmt) != SQLITE_DONE)
            fallo();
    }

private:
    void texto(int i, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is destroyed
        // when this function returns.
        sqlite3_bind_text(m_stmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    [[noreturn]] void fallo()
    {
        throw engine::EngineError(engine::DatabaseError, QString::fromUtf8(sqlite3_errmsg(m_db.handle())));
    }
    engine::Database &m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

void vaciar(engine::Database &db, const QString &table)
{
    db.emptyTable(table);
}

// Tenant names at the full width of the field (50), accents included.
const char *const nombreslargos[] = {
    "José Ignacio Núñez de Balboa Iñíguez-Sotomayor Gil",
    "Inmaculada Concepción Gutiérrez-Solís Ibáñez-Muñoz",
};

// Payment forms: every type, a cash one first (the cash close's form 1).
struct FormaDemo {
    const char *nombre;
    const char *tipo;
    double importefijo, dias, porcen1, dias1, porcen2, dias2, plazos;
    const char *caja;
    int peso;  // share of the tenants, percent
};
// The rows are written to fpago in this order with code position plus one, so CONTADO is form 1,
// the cash form that apunte and facturacion's check forma != 1 rely on. The weights add up to
// 20+35+15+10+10+10 = 100.
const FormaDemo formasdemo[] = {
    {"CONTADO", "P", 0, 0, 100, 0, 0, 0, 0, "S", 20},
    {"RECIBO DOMICILIADO A 5 DIAS", "P", 0, 0, 100, 5, 0, 0, 0, "N", 35},
    {"TRANSFERENCIA A 10 DIAS", "P", 0, 0, 100, 10, 0, 0, 0, "N", 15},
    {"50% AL CONTADO Y 50% A 30 DIAS", "P", 0, 0, 50, 0, 50, 30, 0, "N", 10},
    {"TRES PLAZOS MENSUALES", "Z", 0, 30, 0, 0, 0, 0, 3, "N", 10},
    {"ENTREGAS DE 400 EUROS CADA 30 DIAS", "F", 400, 30, 0, 0, 0, 0, 0, "N", 10},
};

// Picks a form by weight: the draw of 1 to 100 is reduced by each weight until it reaches zero or
// less. For example, r = 30 gives 10 after CONTADO, then -25 after the second row, so form 2. The
// final return 1 is reached only if the weights added up to less than r.
int elegirforma(Azar &a)
{
    int r = a.entre(1, 100);
    for (int k = 0; k < cuenta(formasdemo); ++k) {
        r -= formasdemo[k].peso;
        if (r <= 0)
            return k + 1;
    }
    return 1;
}

// tipo is a tipop code (1–5), and grupo is the position plus one of a row of gruposgasto.
struct Proveedor {
    const char *nombre;
    int tipo;        // tipop
    int grupo;       // expense group
    double iva;      // VAT of its invoices
    double re;       // surcharge (0: none)
    double retencion;// withholding (0: none)
};
// A supplier's code is its position plus one. Its payment form is 3 when the position is a
// multiple of 3 and 2 otherwise, both in proveedo here and on its invoices in compras.
const Proveedor proveedores[] = {
    {"Fontanería Hermanos Ruiz, S.L.", 1, 1, 21, 0, 0},
    {"Reformas y Pintura Levante, S.L.", 1, 1, 10, 0, 0},
    {"Electricidad Marín", 1, 1, 21, 5.2, 0},
    {"Aguas de Valencia, S.A.", 2, 2, 10, 0, 0},
    {"Iberdrola Clientes, S.A.U.", 2, 2, 21, 0, 0},
    {"Mapfre Seguros Generales", 3, 3, 0, 0, 0},
    {"Administración de Fincas Castillo", 4, 4, 21, 0, 15},
    {"Asesoría Fiscal Ortega y Medina", 5, 5, 21, 0, 15},
    {"Limpiezas Sorolla, S.L.", 1, 1, 21, 5.2, 0},
    {"Cerrajería Domínguez", 1, 1, 21, 1.4, 0},
};
// Name and account of each expense group. The account goes to conceptosgi and to every supplier
// invoice of the group, and ajustes creates the same accounts in cta.
const char *const gruposgasto[][2] = {
    {"Reparaciones y conservación", "622000000"}, {"Suministros", "628000000"},
    {"Primas de seguros", "625000000"}, {"Administración de fincas", "623000001"},
    {"Servicios profesionales", "623000000"},
};

// Every reference list is emptied and rewritten inside one transaction, so a rerun replaces the
// lists instead of adding rows twice.
void referencias(engine::Database &db)
{
    engine::Transaction tr(db);
    for (const char *t : {"tipov", "profesiones", "nacionalidad", "tipodocumentos", "tinciden",
                          "tipop", "tipoconta", "fpago", "Familias", "conceptosgi", "PARAMS",
                          "contable", "cuentas", "proveedo"})
        vaciar(db, u(t));
    Insercion tipov(db, "tipov", {"Codigo", "Nombre"});
    for (int k = 0; k < cuenta(tiposvivienda); ++k)
        tipov.fila({double(k + 1), u(tiposvivienda[k])});
    Insercion profes(db, "profesiones", {"Codigo", "Nombre"});
    for (int k = 0; k < cuenta(profesiones); ++k)
        profes.fila({double(k + 1), u(profesiones[k])});
    Insercion nacio(db, "nacionalidad", {"Codigo", "Nombre"});
    for (int k = 0; k < cuenta(nacionalidades); ++k)
        nacio.fila({double(k + 1), u(nacionalidades[k])});
    Insercion tiposd(db, "tipodocumentos", {"Codigo", "Nombre"});
    for (const auto &t : tiposdocumento)
        tiposd.fila({u(t[0]), u(t[1])});
    Insercion tinciden(db, "tinciden", {"Codigo", "Nombre"});
    for (int k = 0; k < cuenta(tiposincidencia); ++k)
        tinciden.fila({double(k + 1), u(tiposincidencia[k])});
    Insercion tipop(db, "tipop", {"Codigo", "Nombre"});
    for (int k = 0; k < cuenta(tiposproveedor); ++k)
        tipop.fila({double(k + 1), u(tiposproveedor[k])});
    Insercion tipoc(db, "tipoconta", {"Codigo", "Nombre"});
    for (int k = 0; k < cuenta(tiposcontacto); ++k)
        tipoc.fila({double(k + 1), u(tiposcontacto[k])});

    Insercion fpago(db, "fpago", {"Codigo", "Nombre", "Tipo", "Importefijo", "Dias", "Porcenapla1",
                                  "Diasapla1", "Porcenapla2", "Diasapla2", "Plazos", "Caja"});
    for (int k = 0; k < cuenta(formasdemo); ++k) {
        const FormaDemo &f = formasdemo[k];
        fpago.fila({double(k + 1), u(f.nombre), u(f.tipo), f.importefijo, f.dias, f.porcen1, f.dias1,
                    f.porcen2, f.dias2, f.plazos, u(f.caja)});
    }

    Insercion fam(db, "Familias", {"Codigo", "Nombre", "Pvp", "Iva", "Irpf", "Contable"});
    // Family codes 1–6 are the Ref values of the billing lines built in generar: 1 housing, 2
    // premises, 3 garage, 4 community fees, 5 water, 6 protected housing.
    fam.fila({1.0, u("Alquiler de vivienda"), 650.0, u("N"), u("N"), u("705000001")});
    fam.fila({2.0, u("Alquiler de local comercial"), 900.0, u("S"), u("S"), u("705000002")});
    fam.fila({3.0, u("Plaza de garaje"), 70.0, u("S"), u("N"), u("705000003")});
    fam.fila({4.0, u("Gastos de comunidad"), 45.0, u("N"), u("N"), u("705000004")});
    fam.fila({5.0, u("Suministro de agua"), 25.0, u("S"), u("N"), u("705000005")});
    fam.fila({6.0, u("Alquiler de vivienda protegida"), 420.0, u("S"), u("N"), u("705000006")});

    Insercion grupos(db, "conceptosgi", {"Codigo", "Des", "Gi", "Contable"});
    for (int k = 0; k < cuenta(gruposgasto); ++k)
        grupos.fila({double(k + 1), u(gruposgasto[k][0]), u("G"), u(gruposgasto[k][1])});

    Insercion pro(db, "proveedo", {"CODIGO", "NOMBRE", "RAZONSOCIAL", "DOMICILIO", "POBLACION",
                                   "CPOSTAL", "PROVINCIA", "TELEFONO", "CIF", "Fpago", "Tipop",
                                   "CONTABLE"});
    for (int k = 0; k < cuenta(proveedores); ++k) {
        const Proveedor &p = proveedores[k];
        // Phone, tax code and account are derived from the position. For example, k = 0 gives "96
        // 310 4400", "B46200000" and "400000001".
        pro.fila({double(k + 1), u(p.nombre), u(p.nombre).toUpper(), u("C/ Industria, ") + QString::number(k + 3),
                  u("Valencia"), u("46014"), u("Valencia"), QStringLiteral("96 %1 %2").arg(310 + k).arg(4400 + 37 * k),
                  QStringLiteral("B%1").arg(46200000 + 1357 * k), double(k % 3 == 0 ? 3 : 2), double(p.tipo),
                  QStringLiteral("400%1").arg(k + 1, 6, 10, QLatin1Char('0'))});
    }
    tr.commit();
}

// Appends and posts one row through a table of the data module, as its
// window does.
void fila(engine::Table *t, const QVariantMap &valores)
{
    // Values are set by field name after append and written by post, so the table's own handling
    // of a new row applies.
    t->append();
    for (auto it = valores.begin(); it != valores.end(); ++it)
        t->fieldByName(it.key()).setValue(it.value());
    t->post();
}

// The company's parameters, accounting settings and own accounts, through
// the data module's tables as their windows write them.
void ajustes(int siguientecliente)
{
    // The data module must already exist, because generar calls creardm1 first. CLIENTE receives
    // the next free tenant code.
    fila(dm1->params,
         {{"NOMBRE", nombreempresa}, {"RAZONSOCIAL", u("Alquileres Levante, S.L.")},
          {"DIRECCION", u("C/ Colón, 12, 3º")}, {"POBLACION", u("Valencia")}, {"CP", u("46004")},
          {"PROVINCIA", u("Valencia")}, {"TELEFONO", u("963 521 478")}, {"CIF", u("B46123456")},
          {"EMAIL", u("oficina@alquileresdemo.es")}, {"VAL_EURO", 166.386}, {"ALBARAN", 1.0},
          {"FACTURAA", 1.0}, {"FACTURAB", 1.0}, {"FACTURAC", 1.0}, {"FACTURAD", 1.0}, {"CLIENTE", double(siguientecliente)},
          {"IVAN", 21.0}, {"IVAR", 10.0}, {"IVAS", 4.0}, {"CAJA", u("570000000")}, {"Re1", 5.2},
          {"Re2", 1.4}, {"Re3", 0.5}, {"Irpf", 19.0}, {"Ivav", 21.0}, {"Decimalesp", 2.0},
          {"Decimalest", 2.0}, {"Ivasa", u("S")}, {"Ivasb", u("S")}, {"Ivasc", u("N")},
          {"Ivasd", u("N")}, {"Irpfa", u("S")}, {"Irpfb", u("S")}, {"Irpfc", u("N")},
          {"Irpfd", u("N")}, {"CODIGO", 1.0}});
    // Runs once the parameters row has been posted.
    dm1->decimales();
    fila(dm1->conta,
         {{"CAJA", u("570000000")}, {"VENTAS", u("705000000")}, {"PUENTE", u("555000000")},
          {"CLIENTES", u("430")}, {"PROVEEDORES", u("400")}, {"IVA16", u("477000021")},
          {"IVA7", u("477000010")}, {"IVA4", u("477000004")}, {"Ivas16", u("472000021")},
          {"Ivas07", u("472000010")}, {"Ivas04", u("472000004")}, {"Ivar1", u("472100052")},
          {"Ivar2", u("472100014")}, {"Ivar3", u("472100005")}, {"Irpfv", u("473000000")},
          {"Irpfc", u("475100000")}, {"FCLI", u("S")}, {"FPRO", u("S")}, {"FCAJA", u("S")},
          {"Fcobros", u("S")}, {"Fpagos", u("S")}, {"Exento", u("705900000")}});
    // Includes the cash account, the bank account used for the float and the deposits, 629000000
    // for cash expenses, and every account of gruposgasto.
    const char *const cuentas[][2] = {
        {"570000000", "Caja, euros"}, {"572000001", "Banco Sabadell c/c"},
        {"572000002", "CaixaBank c/c"}, {"622000000", "Reparaciones y conservación"},
        {"623000000", "Servicios profesionales"}, {"623000001", "Administración de fincas"},
        {"625000000", "Primas de seguros"}, {"628000000", "Suministros"},
        {"629000000", "Otros servicios"}, {"551000000", "Cuenta corriente con socios"},
    };
    for (const auto &c : cuentas)
        fila(dm1->cta, {{"CODIGO", u(c[0])}, {"NOMBRE", u(c[1])}});
}

// The answers the routines get while the generator runs: no window is shown,
// a question gets its affirmative answer, and an error is kept for the
// generator to raise.
class Respuestas : public UiServices {
public:
    // Text of the last error or warning shown. Callers clear it before each routine and treat a
    // non-empty value afterwards as a failure.
    QString error;
    MessageButton message(const QString &, const QString &text, MessageIcon icon, MessageButtons buttons,
                          MessageButton) override
    {
        if (icon == MessageIcon::Error || icon == MessageIcon::Warning)
            error = text;
        // A question that offers Yes gets Yes; every other message gets Ok.
        if (buttons.testFlag(MessageButton::Yes))
            return MessageButton::Yes;
        return MessageButton::Ok;
    }
    std::optional<QString> inputBox(const QString &, const QString &, const QString &, bool) override
    {
        // No text is ever entered when a routine asks for input.
        return std::nullopt;
    }
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    QStringList openFileNames(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString folderName(const QString &, const QString &) override { return {}; }
    bool shellOpen(const QString &) override { return false; }
    bool sendMail(const MailMessage &) override { return false; }
    // Raises the error a routine showed (or the text given when it showed none).
    [[noreturn]] void fallo(const QString &que)
    {
        // For example, "No se ha podido facturar el inmueble 3: " followed by the text of the
        // error the routine showed.
        throw NuvraError(que + (error.isEmpty() ? QString() : QStringLiteral(": ") + error));
    }
};

void alias(const QString &nombre, const QString &carpeta)
{
    // An existing alias is repointed to the folder, and a missing one is created.
    engine::Session &s = engine::Session::instance();
    if (s.aliasExists(nombre))
        s.modifyAlias(nombre, {QStringLiteral("PATH=") + carpeta});
    else
        s.addStandardAlias(nombre, carpeta);
}

// The program's routines pointed at a company and its shared folder, with
// the questions they ask answered as the demo wants; the company data module
// and the answers go at scope end.
class EnElPrograma {
public:
    // respuestas keeps a raw pointer while the unique_ptr is handed over to setUiServices, so the
    // pointer stays valid only until the destructor replaces the services with nullptr.
    EnElPrograma(const QString &empresa, const QString &compartida) : respuestas(new Respuestas)
    {
        alias(aliasempresa, empresa);
        alias(aliascompartida, compartida);
        setUiServices(std::unique_ptr<UiServices>(respuestas));
    }
    ~EnElPrograma()
    {
        // The data module is released before the answers are removed, so routines that run while
        // it closes still get these answers.
        liberardm1();
        setUiServices(nullptr);
    }
    EnElPrograma(const EnElPrograma &) = delete;
    EnElPrograma &operator=(const EnElPrograma &) = delete;

    Respuestas *const respuestas;
};

// Rows of one read statement on the company's connection.
class Lectura {
public:
    // A prepare error throws with the connection's message.
    Lectura(engine::Database &db, const char *sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db.handle(), sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            throw engine::EngineError(engine::DatabaseError, QString::fromUtf8(sqlite3_errmsg(db.handle())));
    }
    ~Lectura() { sqlite3_finalize(m_stmt); }
    Lectura(const Lectura &) = delete;
    Lectura &operator=(const Lectura &) = delete;
    // Strings are bound as text and every other value as a double, such as a receipt's Serie and
    // its invoice number. Bindings are not cleared, so every placeholder has to be given again on
    // each call.
    void abrir(const QVariantList &valores)
    {
        sqlite3_reset(m_stmt);
        for (int k = 0; k < valores.size(); ++k) {
            if (valores.at(k).typeId() == QMetaType::QString) {
                const QByteArray t = valores.at(k).toString().toUtf8();
                sqlite3_bind_text(m_stmt, k + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_double(m_stmt, k + 1, valores.at(k).toDouble());
            }
        }
    }
    // False both at the last row and on an error.
    bool siguiente() { return sqlite3_step(m_stmt) == SQLITE_ROW; }
    double numero(int c) const { return sqlite3_column_double(m_stmt, c); }
    QDate fecha(int c) const
    {
        // Reads an ISO text column as a date; text that does not parse gives an invalid QDate.
        return QDate::fromString(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, c))),
                                 Qt::ISODate);
    }

private:
    engine::Database &m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// Forwards progress to n->progreso when it is set. ultimo starts at -1, and 0 and total are always
// reported. For example, total 1000 gives a step of 5, so reports at 0, 5, 10 … 1000.
struct Avance {
    const Cantidades *n;
    QString etapa;
    qint64 total = 0;
    qint64 ultimo = -1;
    void operator()(qint64 hecho)
    {
        if (!n->progreso)
            return;
        // The start, then about two hundred reports per stage.
        const qint64 paso = std::max<qint64>(1, total / 200);
        if (hecho == 0 || hecho == total || hecho - ultimo >= paso) {
            ultimo = hecho;
            n->progreso(etapa, hecho, total);
        }
    }
};

QDate lunes(const QDate &d)
{
    // dayOfWeek runs from 1 (Monday) to 7, so a Sunday moves back six days and a Monday stays.
    return d.addDays(1 - d.dayOfWeek());
}

// A cash line typed into the cash book: an own account, cash form 1.
void apunte(const QDate &fecha, const QString &concepto, double debe, double haber, const QString &cuenta)
{
    // Posted through the data module's cash table, so dm1 must exist. A zero amount leaves its
    // column unset, and the concept is cut to 40 characters.
    engine::Table *caixa = dm1->caixa;
    caixa->append();
    (*caixa)["Fecha"].setValue(fecha);
    (*caixa)["Tipocta"].setAsString(QStringLiteral("O"));
    (*caixa)["Cuenta"].setAsString(cuenta);
    (*caixa)["Fpago"].setAsFloat(1);
    (*caixa)["Concept"].setAsString(concepto.left(40));
    if (debe != 0)
        (*caixa)["Debe"].setAsFloat(debe);
    if (haber != 0)
        (*caixa)["Haber"].setAsFloat(haber);
    caixa->post();
}

// Supplier invoices dated between primero and hoy, each saved with its
// payment plan through the program's routine, their numbers going on from
// desde; some name one of the first inmuebles properties. Then most of the
// pending payments due more than ten days ago are paid.
void compras(engine::Database &db, Azar &a, const Cantidades &n, int nfras, int desde, int inmuebles,
             const QDate &primero, const QDate &hoy, Resultado &r, Respuestas &respuestas)
{
    // Invoice dates fall from primero to hoy inclusive, and bases run from 35.00 to 1800.00.
    const int dias = int(primero.daysTo(hoy));
    engine::Table *fpro = dm1->fpro;
    Avance avance{&n, u("facturas de proveedor"), nfras};
    for (int i = 0; i < nfras; ++i) {
        const int k = a.entre(0, cuenta(proveedores) - 1);
        const Proveedor &p = proveedores[k];
        const QDate fecha = primero.addDays(a.entre(0, dias));
        const double base = a.entre(3500, 180000) / 100.0;
        // A supplier at 10% uses column 2 (Iva2 = 10); every other supplier uses column 1 at 21%.
        const int columna = p.iva == 10 ? 2 : 1;
        fpro->append();
        // Every amount starts at zero, so the columns this invoice leaves unused are 0, not empty.
        for (const char *importe : {"Base1", "Base2", "Base3", "Cuotai1", "Cuotai2", "Cuotai3", "Cuotar1",
                                    "Cuotar2", "Cuotar3", "Baseexe", "Retencion", "Re1", "Re2", "Re3"})
            fpro->fieldByName(QLatin1String(importe)).setAsFloat(0);
        (*fpro)["Fecha"].setValue(fecha);
        (*fpro)["Fechafra"].setValue(fecha.addDays(-a.entre(0, 6)));
        (*fpro)["Vto"].setValue(fecha.addDays(30));
        (*fpro)["PROVEEDOR"].setAsFloat(k + 1);
        (*fpro)["Nompro"].setAsString(u(p.nombre).left(50));
        (*fpro)["Grupo"].setAsFloat(p.grupo);
        (*fpro)["Nomgrupo"].setAsString(u(gruposgasto[p.grupo - 1][0]).left(35));
        (*fpro)["Contable"].setAsString(u(gruposgasto[p.grupo - 1][1]));
        (*fpro)["FACTURA"].setAsString(
            QStringLiteral("F%1-%2").arg(fecha.year()).arg(desde + i + 1, 5, 10, QLatin1Char('0')));
        (*fpro)["Des"].setAsString(u(gruposgasto[p.grupo - 1][0]).left(35));
        (*fpro)["Iva1"].setAsFloat(21);
        (*fpro)["Iva2"].setAsFloat(10);
        (*fpro)["Iva3"].setAsFloat(4);
        // A supplier without VAT puts the whole base in the exempt column. Otherwise the quota is
        // rounded to cents, and the surcharge is added only when the supplier has one.
        if (p.iva == 0) {
            (*fpro)["Baseexe"].setAsFloat(base);
        } else {
            (*fpro)[QStringLiteral("Base%1").arg(columna)].setAsFloat(base);
            (*fpro)[QStringLiteral("Cuotai%1").arg(columna)].setAsFloat(redondea(2, (long double)base * p.iva / 100));
            if (p.re != 0) {
                (*fpro)[QStringLiteral("Re%1").arg(columna)].setAsFloat(p.re);
                (*fpro)[QStringLiteral("Cuotar%1").arg(columna)].setAsFloat(redondea(2, (long double)base * p.re / 100));
            }
        }
        (*fpro)["Retencion"].setAsFloat(p.retencion);
        (*fpro)["Fpago"].setAsFloat(k % 3 == 0 ? 3 : 2);
        // Three invoices in twenty name a property. std::max keeps the range valid when there are
        // no properties.
        if (a.entre(1, 20) <= 3)
            (*fpro)["Inmueble"].setAsFloat(a.entre(1, std::max(1, inmuebles)));
        // A few are paid on the spot and never enter the pending payments.
        (*fpro)["Pagada"].setAsString(a.siono(10) ? QStringLiteral("S") : QStringLiteral("N"));
        respuestas.error.clear();
        // respuestas.fallo throws, and adds the text a routine showed, if any, to the message.
        if (!guardarfraprov(*fpro, std::nullopt))
            respuestas.fallo(QStringLiteral("No se ha podido guardar una factura de proveedor"));
        ++r.facturasproveedor;
        avance(i + 1);
    }
    // Most pending payments due more than ten days ago are paid.
    {
        // All keys are collected before any payment, so the read statement is not stepping through
        // Pendientep while payments change it.
        std::vector<std::pair<double, QDate>> pagar;
        Lectura pendientes(db, "SELECT Clave, Vto FROM Pendientep WHERE Pendiente > 0 ORDER BY Vto, Clave");
        pendientes.abrir({});
        while (pendientes.siguiente())
            if (pendientes.fecha(1).addDays(10) <= hoy && a.siono(85))
                pagar.push_back({pendientes.numero(0), pendientes.fecha(1)});
        engine::Table *penp = dm1->penp;
        for (const auto &[clave, vto] : pagar) {
            // The pending table has to be positioned on the payment before pagarpendiente, which
            // then pays its whole pending amount.
            if (!penp->locate(QStringLiteral("Clave"), clave))
                throw NuvraError(QStringLiteral("No se encuentra el pago pendiente %1").arg(clave));
            nuevopago(std::min(hoy, vto.addDays(a.entre(0, 5))));
            respuestas.error.clear();
            if (!pagarpendiente(*dm1->cobp, *penp, clave, penp->fieldByName(QStringLiteral("Pendiente")).asFloat()))
                respuestas.fallo(QStringLiteral("No se ha podido pagar el pago pendiente %1").arg(clave));
            ++r.pagos;
        }
    }
}

// The billing of the months up to today: each invoice by invoicing its
// property, its receipts collected in full, in part or not at all; a week's
// cash lines and close; supplier invoices and their payments.
void facturacion(engine::Database &db, Azar &a, const Cantidades &n, Resultado &r, Respuestas &respuestas,
                 const std::vector<int> &formas, const std::vector<char> &morosos, const QDate &hoy)
{
    TLetras letras;
    // Only properties up to the tenant count have a tenant. meses is rounded up: for example, 100
    // invoices over 30 properties give 4 months starting on the first day of the month three
    // months back, and invoices 90–99 bill only properties 1–10 in the last month.
    const int conInquilino = n.inquilinos > 0 ? std::min(n.inmuebles, n.inquilinos) : 0;
    // No invoices asked for: no billing at all (its months would start
    // after today).
    if (conInquilino == 0 || n.facturas <= 0)
        return;
    const int meses = (n.facturas + conInquilino - 1) / conInquilino;
    const QDate primero = QDate(hoy.year(), hoy.month(), 1).addMonths(-meses + 1);
    engine::Table *vivien = dm1->vivien;
    engine::Table *alb = dm1->alb;
    engine::Table *pen = dm1->pen;
    engine::Table *cob = dm1->cob;
    Lectura recibos(db, "SELECT Autonum, Vto, Pendiente FROM pendient WHERE Serie = ? AND Factura = ? "
                        "ORDER BY Vto, Autonum");
    struct Recibo {
        double autonum;
        QDate vto;
        double importe;
    };
    std::vector<Recibo> lista;

    // The invoices' receipts keep their cursors and payment forms for the run.
    RecibosFacturas recibosfacturas;
    Avance avance{&n, u("facturas"), n.facturas};
    avance(0);
    for (int f = 0; f < n.facturas; ++f) {
        // Invoice f bills property f mod conInquilino + 1 in month f / conInquilino.
        const int codigo = f % conInquilino + 1;
        const int mes = f / conInquilino;
        const QDate fecha = primero.addMonths(mes);
        if (!vivien->locate(QStringLiteral("Codigo"), codigo))
            throw NuvraError(QStringLiteral("No se encuentra el inmueble %1").arg(codigo));
        respuestas.error.clear();
        if (!facturarinmueble(recibosfacturas, letras, fecha) || !respuestas.error.isEmpty())
            respuestas.fallo(QStringLiteral("No se ha podido facturar el inmueble %1").arg(codigo));
        // Reads the header that alb is on after facturarinmueble, then finds that invoice's
        // receipts through Serie and Albaran.
        const QString serie = alb->fieldByName(QStringLiteral("Serie")).asString();
        const double numero = alb->fieldByName(QStringLiteral("Albaran")).asFloat();
        const int inquilino = alb->fieldByName(QStringLiteral("Cliente")).asInteger();
        ++r.facturas;

        lista.clear();
        recibos.abrir({serie, numero});
        while (recibos.siguiente())
            lista.push_back({recibos.numero(0), recibos.fecha(1), recibos.numero(2)});
        r.recibos += int(lista.size());
        // The last three months hold the overdue and the partly collected.
        const bool reciente = mes >= meses - 3;
        const int forma = formas[std::size_t(inquilino)];
        for (const Recibo &x : lista) {
            double cobrar = x.importe;
            QDate dia = x.vto;
            // A receipt due after today, or one of a defaulting tenant in the recent months, stays
            // unpaid. 6% of the other recent receipts are paid at 20–80%. The rest are paid in
            // full: on the due date with the cash form, or up to six days later (never past today)
            // with the other forms.
            if (x.vto > hoy || (reciente && morosos[std::size_t(inquilino)]))
                cobrar = 0;
            else if (reciente && a.siono(6))
                cobrar = redondea(2, (long double)x.importe * a.entre(20, 80) / 100);
            else if (forma != 1)
                dia = std::min(hoy, x.vto.addDays(a.entre(0, 6)));
            // A pending receipt is any receipt not paid in full, whether unpaid or only partly
            // paid.
            if (cobrar != x.importe)
                ++r.pendientes;
            if (cobrar == 0)
                continue;
            // The receipt table has to be on this receipt before reciboactual, and nuevocobro
            // starts the collection that registrarcobro records.
            if (!pen->locate(QStringLiteral("Autonum"), x.autonum))
                throw NuvraError(QStringLiteral("No se encuentra el recibo %1").arg(x.autonum));
            const ReciboACobrar recibo = reciboactual();
            nuevocobro(dia);
            (*cob)["Importe"].setAsFloat(cobrar);
            (*cob)["Fpago"].setAsFloat(forma);
            registrarcobro(recibo);
            ++r.cobros;
        }
        if (n.facturahecha)
            n.facturahecha(r);
        avance(f + 1);
    }
    r.lineasfactura = db.scalar(QStringLiteral("SELECT COUNT(*) FROM LINALB")).toInt();

    // Supplier invoices over the same months, saved with their payment plan.
    compras(db, a, n, std::max(12, n.inmuebles / 8), 0, n.inmuebles, primero, hoy, r, respuestas);

    // The cash book: a float at the start, expenses paid in cash, the week's
    // takings taken to the bank on Fridays, and the close every Sunday.
    QDate desde = lunes(primero);
    // The opening float comes from the bank account in the cash week of primero's Monday.
    apunte(desde, QStringLiteral("FONDO DE CAJA"), 300, 0, QStringLiteral("572000001"));
    const char *const gastos[] = {"COMPRA MATERIAL DE OFICINA", "SELLOS Y MENSAJERÍA", "LIMPIEZA OFICINA",
                                  "COPIAS DE LLAVES", "PRODUCTOS DE LIMPIEZA", "CAFÉ Y AGUA OFICINA"};
    // Whole weeks from primero's Monday up to the Monday of the current week, so the current week
    // is never closed.
    const int semanas = int(desde.daysTo(lunes(hoy)) / 7);
    avance = Avance{&n, u("caja"), semanas};
    for (int s = 0; s < semanas; ++s, desde = desde.addDays(7)) {
        const QDate hasta = desde.addDays(6);
        const int nuevos = a.entre(1, 3);
        for (int g = 0; g < nuevos; ++g) {
            // Paid in cash while the cash holds it.
            const double gasto = a.entre(350, 6500) / 100.0;
            // A cash expense is entered only while the week's balance still covers it.
            if (saldocierre(desde, hasta) >= gasto)
                apunte(desde.addDays(a.entre(0, 4)), u(a.de(gastos)), 0, gasto, QStringLiteral("629000000"));
        }
        const double saldo = saldocierre(desde, hasta);
        // Above 400, the cash is taken down to between 200 and 250 in multiples of 50. For
        // example, a balance of 437.80 gives floor(237.8 / 50) × 50 = 200 deposited, leaving
        // 237.80.
        if (saldo > 400)
            apunte(desde.addDays(4), QStringLiteral("INGRESO DE EFECTIVO EN BANCO"), 0,
                   std::floor((saldo - 200) / 50) * 50, QStringLiteral("572000001"));
        // The week is closed after all of its lines.
        cierre(desde, hasta);
        ++r.cierres;
        avance(s + 1);
    }
    r.apuntescaja = db.scalar(QStringLiteral("SELECT COUNT(*) FROM caixa")).toInt();
}

// The company's connection for the generator, with a page cache of the
// size given (as PRAGMA cache_size takes it). The generator is the folder's
// only user and starts again after a failure: its commits need not wait for
// the disk. The connection is a new one when nothing else holds the company
// open.
std::shared_ptr<engine::Database> abrirempresa(const QString &carpeta, qint64 cache)
{
    auto db = engine::Database::open(carpeta);
    sqlite3_exec(db->handle(), ("PRAGMA cache_size = " + QByteArray::number(cache)).constData(), nullptr, nullptr,
                 nullptr);
    sqlite3_exec(db->handle(), "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    // Synchronous OFF skips the syncs to disk, and the MEMORY journal keeps the rollback journal
    // out of the file system, so a crash midway can leave the company unusable. The generator is
    // then run again.
    sqlite3_exec(db->handle(), "PRAGMA journal_mode = MEMORY", nullptr, nullptr, nullptr);
    return db;
}

} // namespace

// Order of the stages: folders, the shared company row and the ini, reference lists, properties
// worked out in memory, tenants, properties, then billing on a reopened connection, and finally
// the templates. A rerun empties and rewrites each table.
Resultado generar(const QString &programa, const Cantidades &n)
{
    Resultado r;
    Azar a(n.semilla);
    const QDate hoy = QDate::currentDate();
    const QString compartida = QDir(programa).filePath(QStringLiteral("db"));
    r.carpetaempresa = QDir(programa).filePath(QStringLiteral("db") + codigoempresa);
    tablas::crearcarpetacompartida(compartida);
    tablas::crearcarpetaempresa(r.carpetaempresa);
    for (const char *sub : {"fotos", "docs", "report", "exportar", "temp", "bmp"})
        QDir(programa).mkpath(u(sub));

    {
        auto shared = engine::Database::open(compartida);
        engine::Transaction tr(*shared);
        // The company row is inserted only when it is missing, so reruns keep a single row.
        if (!shared->scalar(QStringLiteral("SELECT COUNT(*) FROM empresas WHERE CODIGO = ?"), {codigoempresa}).toInt())
            shared->execute(QStringLiteral("INSERT INTO empresas(CODIGO, NOMBRE, YEAR) VALUES(?, ?, ?)"),
                            {codigoempresa, nombreempresa, hoy.year()});
        tr.commit();
    }
    {
        IniFile ini(QDir(programa).filePath(QStringLiteral("nuvrarents.ini")));
        ini.writeString(QStringLiteral("General"), QStringLiteral("Empresa"), codigoempresa);
        ini.save();
    }

    // The bulk stages' transactions are large: a page cache of 256 MB keeps
    // them in memory until their commit.
    const qint64 cachepropia =
        engine::Database::open(r.carpetaempresa)->scalar(QStringLiteral("PRAGMA cache_size")).toLongLong();
    // -262144 KiB is 256 MiB.
    auto db = abrirempresa(r.carpetaempresa, -262144);
    referencias(*db);

    // Properties and their billing lines, figured first: a tenant's monthly
    // amount is what its property bills.
    struct Linea {
        int ref;
        QString nombre;
        double cantidad, pvp, iva, irpf;
    };
    struct Inmueble {
        int inquilino;
        int tipo;
        std::vector<Linea> lineas;
        double base = 0, biva = 0, birpf = 0, apagar = 0;
    };
    std::vector<Inmueble> inmuebles;
    inmuebles.reserve(std::size_t(n.inmuebles));
    auto centimos = [&a](int desde, int hasta) { return a.entre(desde, hasta) / 100.0; };
    for (int k = 1; k <= n.inmuebles; ++k) {
        // One property in three gets a random type, which can also be 1; the rest are type 1.
        const int tipo = a.entre(1, 3) == 1 ? a.entre(1, cuenta(tiposvivienda)) : 1;
        // Tenants are assigned in a cycle. For example, with 5 tenants property 7 gets tenant 2;
        // without tenants it gets 0.
        Inmueble in{n.inquilinos > 0 ? (k - 1) % n.inquilinos + 1 : 0, tipo, {}};
        const bool local = tipo == 4 || tipo == 7;
        const bool garaje = tipo == 5 || tipo == 8;
        // The first line is the rent and depends on the type. The lines after it alternate: an odd
        // one is community fees 70% of the time and one unit of water otherwise, and an even one
        // is 1–3 units of water.
        if (n.lineas > 0) {
            if (local)  // IRPF is withheld on most commercial lettings
                in.lineas.push_back({2, u("Alquiler de local comercial"), 1, centimos(60000, 250000), 21.0,
                                     a.siono(70) ? 19.0 : 0.0});
            else if (garaje)
                in.lineas.push_back({3, u("Plaza de garaje"), 1, centimos(5500, 12000), 21.0, 0.0});
            else if (a.siono(12))  // protected housing with a purchase option: the lowest rate
                in.lineas.push_back({6, u("Alquiler de vivienda protegida"), 1, centimos(30000, 60000), 4.0, 0.0});
            else
                in.lineas.push_back({1, u("Alquiler de vivienda"), 1, centimos(45000, 120000), 0.0, 0.0});
        }
        for (int l = 1; l < n.lineas; ++l) {
            // Community fees are exempt; some go with the water, at the reduced rate.
            if (l % 2 == 1 && a.siono(70))
                in.lineas.push_back({4, u("Gastos de comunidad"), 1, centimos(1850, 9500), 0.0, 0.0});
            else if (l % 2 == 1)
                in.lineas.push_back({5, u("Suministro de agua"), 1, centimos(1210, 3990), 10.0, 0.0});
            else
                in.lineas.push_back({5, u("Suministro de agua"), double(a.entre(1, 3)), centimos(1210, 3990), 10.0, 0.0});
        }
        // Each line's base, VAT and IRPF are rounded to cents before being added. For example, 2
        // units at 25.50 with 10% VAT give a base of 51.00 and VAT of 5.10. apagar is base plus
        // VAT minus IRPF.
        for (const Linea &l : in.lineas) {
            const double b = redondea(2, (long double)l.cantidad * l.pvp);
            in.base = redondea(2, (long double)in.base + b);
            in.biva = redondea(2, (long double)in.biva + redondea(2, (long double)b * l.iva / 100));
            in.birpf = redondea(2, (long double)in.birpf + redondea(2, (long double)b * l.irpf / 100));
        }
        in.apagar = redondea(2, (long double)in.base + in.biva - in.birpf);
        inmuebles.push_back(std::move(in));
    }

    // Tenants.
    Avance avance{&n, u("inquilinos"), n.inquilinos};
    // Indexed by tenant code, with slot 0 unused. facturacion looks them up by the Cliente of each
    // invoice.
    std::vector<int> formas(std::size_t(n.inquilinos) + 1, 0);
    std::vector<char> morosos(std::size_t(n.inquilinos) + 1, 0);
    {
        engine::Transaction tr(*db);
        vaciar(*db, u("Clientes"));
        Insercion ins(*db, "Clientes",
                      {"Codigo", "Nombre", "Razonsocial", "DOMICILIO", "POBLACION", "CPOSTAL",
                       "PROVINCIA", "TELEFONO", "TELEFONO1", "CIF", "EMAIL", "ENTIDAD", "OFICINA",
                       "DC", "CCC", "NB", "PRB", "CONTABLE", "Iva", "Fpago", "Diapago",
                       "Fecha_alta", "Nacionalidad", "Profesion", "Moroso", "Ingresos",
                       "Estadocivil", "Acuenta"});
        for (int k = 1; k <= n.inquilinos; ++k) {
            QString nombre = u(a.de(nombres)) + QLatin1Char(' ') + u(a.de(apellidos)) +
                             QLatin1Char(' ') + u(a.de(apellidos));
            // Tenants 13, 110, 207 … get a long name, and (k / 97) mod 2 alternates between the
            // two: 13 takes the first and 110 the second.
            if (k % 97 == 13)
                nombre = u(nombreslargos[(k / 97) % cuenta(nombreslargos)]);
            const Pueblo &p = a.de(pueblos);
            const QString entidad = u(a.de(bancos));
            const QString oficina = QStringLiteral("%1").arg(a.entre(1, 9999), 4, 10, QLatin1Char('0'));
            const QString ccc = QStringLiteral("%1%2").arg(a.entre(0, 99999), 5, 10, QLatin1Char('0'))
                                    .arg(a.entre(0, 99999), 5, 10, QLatin1Char('0'));
            // The first digit checks "00" + entity + office (2 + 4 + 4 = 10 digits), and the
            // second checks the ten account digits.
            const QString dc = QString::number(digitocontrol(QStringLiteral("00") + entidad + oficina)) +
                               QString::number(digitocontrol(ccc));
            const QString correo = sinacentos(nombre.left(1) + nombre.section(QLatin1Char(' '), 1, 1).left(10))
                                       .toLower() + QString::number(k) + QStringLiteral("@correo.es");
            const int fp = elegirforma(a);
            formas[std::size_t(k)] = fp;
            // Paydays: none for some, the first days of the month for most,
            // the last day for a few.
            const int diapago = a.siono(35) ? 0 : a.siono(5) ? 31 : a.entre(1, 10);
            const bool moroso = a.siono(4);
            morosos[std::size_t(k)] = moroso;
            // The monthly amount the rent run bills: its property's total.
            double acuenta = 0;
            // Tenant k lives in property k when k ≤ inmuebles, because the tenants were assigned
            // in a cycle, so 85% of them get that property's total as their monthly amount.
            if (k <= n.inmuebles && a.siono(85))
                acuenta = inmuebles[std::size_t(k - 1)].apagar;
            // The values follow the field list above in order. For example, k = 5 gives CONTABLE
            // "430000005".
            ins.fila({double(k), nombre, nombre.toUpper(),
                      u(a.de(vias)) + QLatin1Char(' ') + u(a.de(calles)) + QStringLiteral(", ") +
                          QString::number(a.entre(1, 150)),
                      u(p.pueblo), u(p.cp), u(p.provincia), telefono(a, p.prefijo),
                      QStringLiteral("6") + telefono(a, "").mid(1), dni(a.entre(10000000, 79999999)),
                      correo, entidad, oficina, dc, ccc, u("BANCO"), u(p.provincia),
                      QStringLiteral("43%1").arg(k, 7, 10, QLatin1Char('0')), u("S"), double(fp),
                      diapago, hoy.addDays(-a.entre(30, 3650)), double(a.entre(1, cuenta(nacionalidades))),
                      double(a.entre(1, cuenta(profesiones))), moroso ? u("S") : u("N"),
                      double(a.entre(90000, 450000)) / 100, u(a.siono(50) ? "S" : "C"), acuenta});
            avance(k);
        }
        tr.commit();
        r.inquilinos = n.inquilinos;
    }

    // Properties and their billing lines.
    avance = Avance{&n, u("inmuebles"), n.inmuebles};
    {
        engine::Transaction tr(*db);
        vaciar(*db, u("inmuebles"));
        vaciar(*db, u("cinmuebles"));
        Insercion ins(*db, "inmuebles",
                      {"Codigo", "Tipo", "Descipcion", "Domicilio", "Poblacion", "Cp", "Provincia",
                       "Inquilino", "Supconst", "Suputil", "Dormitorios", "Banyos", "Planta",
                       "Ascensor", "Pvp", "Refcatastral", "Finicioc", "Ffinalc", "Serief",
                       "Impfianza", "Apagar", "Base", "Biva", "Birpf", "Contratoalq"});
        // Lines are written through an engine table opened on the company folder while the
        // transaction started above is still open.
        engine::Table lineas;
        lineas.setDatabaseName(r.carpetaempresa);
        lineas.setTableName(QStringLiteral("cinmuebles.db"));
        lineas.open();
        for (int k = 1; k <= n.inmuebles; ++k) {
            const Inmueble &in = inmuebles[std::size_t(k - 1)];
            const int tipo = in.tipo;
            const Pueblo &p = a.de(pueblos);
            const int planta = a.entre(0, 9);
            const QString domicilio = u(a.de(vias)) + QLatin1Char(' ') + u(a.de(calles)) + QStringLiteral(", ") +
                                      QString::number(a.entre(1, 150)) +
                                      (planta ? QStringLiteral(", %1º %2").arg(planta).arg(QChar(u'A' + a.entre(0, 3))) : QString());
            const bool local = tipo == 4 || tipo == 7;
            const bool garaje = tipo == 5 || tipo == 8;
            // The first line's price. The property's Pvp is 200 times it and the deposit is twice
            // it: for example, a rent of 650.00 gives 130000.00 and 1300.00.
            const double renta = in.lineas.empty() ? 0 : in.lineas.front().pvp;
            // Every series in use: homes A (a few D), premises B, garages C.
            const QString serie = local ? u("B") : garaje ? u("C") : a.siono(10) ? u("D") : u("A");
            const QDate inicio = hoy.addDays(-a.entre(30, 1800));
            // The cadastral reference is seven random digits followed by a fixed tail.
            ins.fila({double(k), double(tipo),
                      QStringLiteral("%1 %2").arg(u(tiposvivienda[tipo - 1]), u(p.pueblo)).left(50),
                      domicilio.left(50), QString(u(p.pueblo)).left(25), u(p.cp), u(p.provincia),
                      double(in.inquilino), double(a.entre(45, 180)), double(a.entre(38, 150)),
                      double(local ? 0 : a.entre(1, 4)), double(local ? 1 : a.entre(1, 2)), double(planta),
                      a.siono(70) ? u("S") : u("N"), redondea(2, (long double)renta * 200),
                      QStringLiteral("%1").arg(a.entre(1000000, 9999999)) + QStringLiteral("YJ2743N0001") +
                          QStringLiteral("AB"),
                      inicio, inicio.addYears(local ? 3 : 1), serie, redondea(2, (long double)renta * 2),
                      in.apagar, in.base, in.biva, in.birpf,
                      QStringLiteral("CA-%1/%2").arg(k).arg(inicio.year())});
            // Each line is keyed by the property's Codigo.
            for (const Linea &l : in.lineas) {
                lineas.append();
                lineas.fieldByName(QStringLiteral("Codigo")).setAsFloat(k);
                lineas.fieldByName(QStringLiteral("Ref")).setAsFloat(l.ref);
                lineas.fieldByName(QStringLiteral("Nombre")).setAsString(l.nombre);
                lineas.fieldByName(QStringLiteral("Cantidad")).setAsFloat(l.cantidad);
                lineas.fieldByName(QStringLiteral("Pvp")).setAsFloat(l.pvp);
                lineas.fieldByName(QStringLiteral("Iva")).setAsFloat(l.iva);
                lineas.fieldByName(QStringLiteral("Irpf")).setAsFloat(l.irpf);
                lineas.post();
                ++r.lineas;
            }
            avance(k);
        }
        lineas.close();
        tr.commit();
        r.inmuebles = n.inmuebles;
    }

    // The billing, through the program's routines on the company data module.
    EnElPrograma enprograma(r.carpetaempresa, compartida);
    {
        engine::Transaction tr(*db);
        // The billing tables are emptied so that each run's documents start from nothing.
        for (const char *t : {"CABALB", "LINALB", "pendient", "cobros", "caixa", "saldos", "FRAPROV",
                              "Pendientep", "cobrosp"})
            vaciar(*db, u(t));
        tr.commit();
    }
    // The billing is one small transaction per document, on a connection
    // opened afresh with the program's own page cache. SQLite goes through
    // its whole page cache's hash table at the commit of a transaction that
    // split a b-tree page: the bulk stages' cache, holding every page of a
    // growing file, made each invoice's commit slower as the company grew.
    db.reset();
    // The bulk connection is dropped first, so that this one is opened afresh with the cache size
    // read earlier.
    db = abrirempresa(r.carpetaempresa, cachepropia);
    creardm1();
    // The next tenant code follows the last tenant written.
    ajustes(n.inquilinos + 1);
    // creardm1 and ajustes have to run before this call, because every routine of the billing
    // works on dm1's tables.
    facturacion(*db, a, n, r, *enprograma.respuestas, formas, morosos, hoy);
    liberardm1();

    // The shipped invoice and receipt templates, and the rows naming them.
    preparaplantillasempresa(*db, QDir(programa).filePath(QStringLiteral("report")));
    return r;
}

// Adds cuantas supplier invoices to an existing company without emptying any table. Invoice
// numbers continue from the number of rows already in FRAPROV.
Resultado anadircompras(const QString &programa, int cuantas, const Cantidades &n)
{
    Resultado r;
    Azar a(n.semilla);
    const QDate hoy = QDate::currentDate();
    const QString compartida = QDir(programa).filePath(QStringLiteral("db"));
    r.carpetaempresa = QDir(programa).filePath(QStringLiteral("db") + codigoempresa);
    auto db = abrirempresa(r.carpetaempresa,
                           engine::Database::open(r.carpetaempresa)->scalar(QStringLiteral("PRAGMA cache_size")).toLongLong());
    // The months of the client invoices, or the last year without them.
    const QVariant desde = db->scalar(QStringLiteral("SELECT MIN(Fecha) FROM CABALB"));
    // The first ten characters hold the date part of the earliest invoice date. A missing date, an
    // unreadable one or one after today falls back to one year ago.
    QDate primero = desde.isNull() ? QDate() : QDate::fromString(desde.toString().left(10), Qt::ISODate);
    if (!primero.isValid() || primero > hoy)
        primero = hoy.addYears(-1);
    const int inmuebles = db->scalar(QStringLiteral("SELECT COUNT(*) FROM inmuebles")).toInt();
    const int antes = db->scalar(QStringLiteral("SELECT COUNT(*) FROM FRAPROV")).toInt();

    EnElPrograma enprograma(r.carpetaempresa, compartida);
    // The data module made here is released when enprograma goes out of scope at the return.
    creardm1();
    compras(*db, a, n, cuantas, antes, inmuebles, primero, hoy, r, *enprograma.respuestas);
    return r;
}

} // namespace demo
