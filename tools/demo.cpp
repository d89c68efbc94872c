// Demo data with Spanish names, addresses, tax identifiers and bank
// accounts whose check digits are right, written in bulk transactions.
#include "demo.h"

#include "shell/plantillasdefecto.h"
#include "shell/tablas.h"

#include "common/ficheroini.h"
#include "common/redondeo.h"
#include "engine/database.h"
#include "engine/engineerror.h"
#include "engine/field.h"
#include "engine/session.h"
#include "engine/table.h"

#include <QDate>
#include <QDir>

#include <random>

#include <sqlite3.h>

namespace demo {

namespace {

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
const char *const vias[] = {"C/", "Avda.", "Pza.", "Pº", "C/", "C/"};
const char *const calles[] = {
    "Mayor", "Real", "San Vicente", "Colón", "de la Paz", "Valencia", "Alicante", "Castellón",
    "Blasco Ibáñez", "Reyes Católicos", "del Mar", "Gran Vía", "San Juan", "Cervantes",
    "Sorolla", "Jaume I", "de la Constitución", "Doctor Fleming", "Ramón y Cajal", "Pintor Sorolla",
    "Los Naranjos", "Las Palmeras", "del Puerto", "de la Estación", "Maestro Serrano",
};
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
const char *const bancos[] = {"2100", "0049", "0182", "0081", "2038", "3058", "0075", "1465"};
const char *const tiposvivienda[] = {"Piso", "Apartamento", "Ático", "Local comercial",
                                     "Plaza de garaje", "Chalet", "Oficina", "Trastero"};
const char *const profesiones[] = {"Administrativo", "Profesor", "Enfermera", "Ingeniero",
                                   "Comercial", "Camarero", "Médico", "Abogado", "Estudiante",
                                   "Jubilado", "Autónomo", "Funcionario"};
const char *const nacionalidades[] = {"Española", "Francesa", "Italiana", "Británica", "Alemana",
                                      "Rumana", "Marroquí", "Colombiana", "Argentina", "Ecuatoriana"};
const char *const tiposdocumento[][2] = {{"CO", "Contrato de arrendamiento"}, {"DN", "DNI / NIE"},
                                         {"NO", "Nómina"}, {"FI", "Justificante de fianza"},
                                         {"SE", "Póliza de seguro"}, {"IN", "Inventario"}};
const char *const tiposincidencia[] = {"Avería", "Retraso en el pago", "Queja vecinal",
                                       "Reparación", "Visita", "Renovación de contrato"};
const char *const tiposproveedor[] = {"Mantenimiento", "Suministros", "Seguros",
                                      "Administración de fincas", "Asesoría"};
const char *const tiposcontacto[] = {"CLIENTE POTENCIAL", "PROPIETARIO", "PROVEEDOR", "OTROS"};

template <typename T, std::size_t N>
constexpr int cuenta(const T (&)[N]) { return int(N); }

class Azar {
public:
    explicit Azar(unsigned seed) : m_gen(seed) {}
    int entre(int a, int b) { return std::uniform_int_distribution<int>(a, b)(m_gen); }
    template <typename T, std::size_t N>
    const T &de(const T (&list)[N]) { return list[entre(0, int(N) - 1)]; }
    bool siono(int porcentaje) { return entre(1, 100) <= porcentaje; }

private:
    std::mt19937 m_gen;
};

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
    return QStringLiteral("%1%2").arg(numero, 8, 10, QLatin1Char('0')).arg(QLatin1Char(letras[numero % 23]));
}

QString telefono(Azar &a, const char *prefijo)
{
    QString digits = u(prefijo);
    while (digits.size() < 9)
        digits += QChar(u'0' + a.entre(0, 9));
    return digits.left(3) + QLatin1Char(' ') + digits.mid(3, 3) + QLatin1Char(' ') + digits.mid(6);
}

QString sinacentos(QString s)
{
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
    ~Insercion() { sqlite3_finalize(m_stmt); }
    Insercion(const Insercion &) = delete;
    Insercion &operator=(const Insercion &) = delete;

    void fila(const QVariantList &values)
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        for (int k = 0; k < values.size(); ++k) {
            const QVariant &v = values.at(k);
            const int i = k + 1;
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
                if (v.isNull() || v.toString().isEmpty())
                    sqlite3_bind_null(m_stmt, i);
                else
                    texto(i, v.toString());
            }
        }
        if (sqlite3_step(m_stmt) != SQLITE_DONE)
            fallo();
    }

private:
    void texto(int i, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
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

void referencias(engine::Database &db)
{
    engine::Transaction tr(db);
    for (const char *t : {"tipov", "profesiones", "nacionalidad", "tipodocumentos", "tinciden",
                          "tipop", "tipoconta", "fpago", "Familias", "PARAMS", "contable", "cuentas"})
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
    fpago.fila({1.0, u("CONTADO"), u("P"), 0.0, 0.0, 100.0, 0.0, 0.0, 0.0, 0.0, u("S")});
    fpago.fila({2.0, u("RECIBO DOMICILIADO A 5 DIAS"), u("P"), 0.0, 0.0, 100.0, 5.0, 0.0, 0.0, 0.0, u("N")});
    fpago.fila({3.0, u("TRANSFERENCIA A 10 DIAS"), u("P"), 0.0, 0.0, 100.0, 10.0, 0.0, 0.0, 0.0, u("N")});
    fpago.fila({4.0, u("50% AL CONTADO Y 50% A 30 DIAS"), u("P"), 0.0, 0.0, 50.0, 0.0, 50.0, 30.0, 0.0, u("N")});

    Insercion fam(db, "Familias", {"Codigo", "Nombre", "Pvp", "Iva", "Irpf", "Contable"});
    fam.fila({1.0, u("Alquiler de vivienda"), 650.0, u("N"), u("N"), u("705000001")});
    fam.fila({2.0, u("Alquiler de local comercial"), 900.0, u("S"), u("S"), u("705000002")});
    fam.fila({3.0, u("Plaza de garaje"), 70.0, u("S"), u("N"), u("705000003")});
    fam.fila({4.0, u("Gastos de comunidad"), 45.0, u("N"), u("N"), u("705000004")});
    fam.fila({5.0, u("Suministro de agua"), 25.0, u("S"), u("N"), u("705000005")});

    Insercion cuentas(db, "cuentas", {"CODIGO", "NOMBRE"});
    cuentas.fila({u("570000000"), u("Caja, euros")});
    cuentas.fila({u("572000001"), u("Banco cuenta corriente")});
    cuentas.fila({u("629000000"), u("Otros servicios")});
    tr.commit();
}

void parametros(engine::Database &db, int siguientefactura, int siguientecliente)
{
    engine::Transaction tr(db);
    vaciar(db, u("PARAMS"));
    Insercion p(db, "PARAMS",
                {"NOMBRE", "RAZONSOCIAL", "DIRECCION", "POBLACION", "CP", "PROVINCIA", "TELEFONO",
                 "CIF", "EMAIL", "VAL_EURO", "ALBARAN", "FACTURAA", "FACTURAB", "FACTURAC",
                 "FACTURAD", "CLIENTE", "IVAN", "IVAR", "IVAS", "CAJA", "Re1", "Re2", "Re3", "Irpf",
                 "Ivav", "Decimalesp", "Decimalest", "Ivasa", "Ivasb", "Ivasc", "Ivasd", "Irpfa",
                 "Irpfb", "Irpfc", "Irpfd", "CODIGO"});
    p.fila({nombreempresa, u("Alquileres Levante, S.L."), u("C/ Colón, 12, 3º"), u("Valencia"),
            u("46004"), u("Valencia"), u("963 521 478"), u("B46123456"), u("oficina@alquileresdemo.es"),
            166.386, 1.0, double(siguientefactura), 1.0, 1.0, 1.0, double(siguientecliente), 21.0,
            10.0, 4.0, u("570000000"), 5.2, 1.4, 0.5, 19.0, 21.0, 2.0, 2.0, u("S"), u("S"),
            u("N"), u("N"), u("S"), u("S"), u("N"), u("N"), 1.0});
    vaciar(db, u("contable"));
    Insercion c(db, "contable", {"CAJA", "VENTAS", "PUENTE", "CLIENTES", "PROVEEDORES", "IVA16",
                                 "IVA7", "IVA4", "Irpfv", "Irpfc", "FCLI", "FPRO", "FCOBROS",
                                 "FPAGOS", "Exento"});
    c.fila({u("570000000"), u("705000000"), u("555000000"), u("430"), u("400"), u("477000021"),
            u("477000010"), u("477000004"), u("473000000"), u("475100000"), u("S"), u("S"), u("S"),
            u("S"), u("705900000")});
    tr.commit();
}

} // namespace

Resultado generar(const QString &programa, const Cantidades &n)
{
    Resultado r;
    Azar a(n.semilla);
    const QString compartida = QDir(programa).filePath(QStringLiteral("db"));
    r.carpetaempresa = QDir(programa).filePath(QStringLiteral("db") + codigoempresa);
    tablas::crearcarpetacompartida(compartida);
    tablas::crearcarpetaempresa(r.carpetaempresa);
    for (const char *sub : {"fotos", "docs", "report", "exportar", "temp", "bmp"})
        QDir(programa).mkpath(u(sub));

    {
        auto shared = engine::Database::open(compartida);
        engine::Transaction tr(*shared);
        if (!shared->scalar(QStringLiteral("SELECT COUNT(*) FROM empresas WHERE CODIGO = ?"), {codigoempresa}).toInt())
            shared->execute(QStringLiteral("INSERT INTO empresas(CODIGO, NOMBRE, YEAR) VALUES(?, ?, ?)"),
                            {codigoempresa, nombreempresa, QDate::currentDate().year()});
        tr.commit();
    }
    {
        IniFile ini(QDir(programa).filePath(QStringLiteral("nuvrarents.ini")));
        ini.writeString(QStringLiteral("General"), QStringLiteral("Empresa"), codigoempresa);
        ini.save();
    }

    auto db = engine::Database::open(r.carpetaempresa);
    // A large page cache for this run keeps the big transactions in memory
    // until their commit instead of spilling pages on the way.
    sqlite3_exec(db->handle(), "PRAGMA cache_size = -262144", nullptr, nullptr, nullptr);
    referencias(*db);

    // Tenants.
    struct Inquilino {
        QString nombre;
        int fpago;
    };
    std::vector<Inquilino> inquilinos;
    inquilinos.reserve(std::size_t(n.inquilinos));
    {
        engine::Transaction tr(*db);
        vaciar(*db, u("Clientes"));
        Insercion ins(*db, "Clientes",
                      {"Codigo", "Nombre", "Razonsocial", "DOMICILIO", "POBLACION", "CPOSTAL",
                       "PROVINCIA", "TELEFONO", "TELEFONO1", "CIF", "EMAIL", "ENTIDAD", "OFICINA",
                       "DC", "CCC", "NB", "PRB", "CONTABLE", "Iva", "Fpago", "Diapago",
                       "Fecha_alta", "Nacionalidad", "Profesion", "Moroso", "Ingresos",
                       "Estadocivil", "Acuenta"});
        const QDate hoy = QDate::currentDate();
        for (int k = 1; k <= n.inquilinos; ++k) {
            const QString nombre = u(a.de(nombres)) + QLatin1Char(' ') + u(a.de(apellidos)) +
                                   QLatin1Char(' ') + u(a.de(apellidos));
            const Pueblo &p = a.de(pueblos);
            const QString entidad = u(a.de(bancos));
            const QString oficina = QStringLiteral("%1").arg(a.entre(1, 9999), 4, 10, QLatin1Char('0'));
            const QString ccc = QStringLiteral("%1%2").arg(a.entre(0, 99999), 5, 10, QLatin1Char('0'))
                                    .arg(a.entre(0, 99999), 5, 10, QLatin1Char('0'));
            const QString dc = QString::number(digitocontrol(QStringLiteral("00") + entidad + oficina)) +
                               QString::number(digitocontrol(ccc));
            const QString correo = sinacentos(nombre.left(1) + nombre.section(QLatin1Char(' '), 1, 1).left(10))
                                       .toLower() + QString::number(k) + QStringLiteral("@correo.es");
            const int fp = a.entre(1, 4);
            inquilinos.push_back({nombre, fp});
            ins.fila({double(k), nombre, nombre.toUpper(),
                      u(a.de(vias)) + QLatin1Char(' ') + u(a.de(calles)) + QStringLiteral(", ") +
                          QString::number(a.entre(1, 150)),
                      u(p.pueblo), u(p.cp), u(p.provincia), telefono(a, p.prefijo),
                      QStringLiteral("6") + telefono(a, "").mid(1), dni(a.entre(10000000, 79999999)),
                      correo, entidad, oficina, dc, ccc, u("BANCO"), u(p.provincia),
                      QStringLiteral("43%1").arg(k, 7, 10, QLatin1Char('0')), u("S"), double(fp),
                      a.entre(1, 10), hoy.addDays(-a.entre(30, 3650)), double(a.entre(1, cuenta(nacionalidades))),
                      double(a.entre(1, cuenta(profesiones))), a.siono(4) ? u("S") : u("N"),
                      double(a.entre(900, 4500)), u(a.siono(50) ? "S" : "C"),
                      // The monthly rent of most tenants (one in ten pays none).
                      k % 10 == 0 ? 0.0 : double(400 + (k * 37) % 800)});
        }
        tr.commit();
        r.inquilinos = n.inquilinos;
    }

    // Properties and their billing lines.
    struct Linea {
        int ref;
        QString nombre;
        double cantidad, pvp, iva, irpf;
    };
    struct Inmueble {
        int inquilino;
        std::vector<Linea> lineas;
    };
    std::vector<Inmueble> inmuebles;
    inmuebles.reserve(std::size_t(n.inmuebles));
    {
        engine::Transaction tr(*db);
        vaciar(*db, u("inmuebles"));
        vaciar(*db, u("cinmuebles"));
        Insercion ins(*db, "inmuebles",
                      {"Codigo", "Tipo", "Descipcion", "Domicilio", "Poblacion", "Cp", "Provincia",
                       "Inquilino", "Supconst", "Suputil", "Dormitorios", "Banyos", "Planta",
                       "Ascensor", "Pvp", "Refcatastral", "Finicioc", "Ffinalc", "Serief",
                       "Impfianza", "Apagar", "Base", "Biva", "Birpf", "Contratoalq"});
        engine::Table lineas;
        lineas.setDatabaseName(r.carpetaempresa);
        lineas.setTableName(QStringLiteral("cinmuebles.db"));
        lineas.open();
        const QDate hoy = QDate::currentDate();
        for (int k = 1; k <= n.inmuebles; ++k) {
            const int tipo = a.entre(1, 3) == 1 ? a.entre(1, cuenta(tiposvivienda)) : 1;
            const Pueblo &p = a.de(pueblos);
            const int inquilino = n.inquilinos > 0 ? (k - 1) % n.inquilinos + 1 : 0;
            const int planta = a.entre(0, 9);
            const QString domicilio = u(a.de(vias)) + QLatin1Char(' ') + u(a.de(calles)) + QStringLiteral(", ") +
                                      QString::number(a.entre(1, 150)) +
                                      (planta ? QStringLiteral(", %1º %2").arg(planta).arg(QChar(u'A' + a.entre(0, 3))) : QString());
            const bool local = tipo == 4 || tipo == 7;
            const double renta = local ? a.entre(60, 250) * 5.0 : a.entre(90, 240) * 5.0;
            Inmueble in{inquilino, {}};
            if (n.lineas > 0)
                in.lineas.push_back({local ? 2 : 1, local ? u("Alquiler de local comercial") : u("Alquiler de vivienda"),
                                 1, renta, local ? 21.0 : 0.0, local ? 19.0 : 0.0});
            for (int l = 1; l < n.lineas; ++l) {
                if (l % 2 == 1)
                    in.lineas.push_back({4, u("Gastos de comunidad"), 1, double(a.entre(3, 12) * 5), 0.0, 0.0});
                else
                    in.lineas.push_back({5, u("Suministro de agua"), 1, double(a.entre(15, 40)), 10.0, 0.0});
            }
            double base = 0, biva = 0, birpf = 0;
            for (const Linea &l : in.lineas) {
                const double b = redondea(2, (long double)l.cantidad * l.pvp);
                base += b;
                biva += redondea(2, (long double)b * l.iva / 100);
                birpf += redondea(2, (long double)b * l.irpf / 100);
            }
            const QDate inicio = hoy.addDays(-a.entre(30, 1800));
            ins.fila({double(k), double(tipo),
                      QStringLiteral("%1 %2").arg(u(tiposvivienda[tipo - 1]), u(p.pueblo)).left(50),
                      domicilio.left(50), QString(u(p.pueblo)).left(25), u(p.cp), u(p.provincia),
                      double(inquilino), double(a.entre(45, 180)), double(a.entre(38, 150)),
                      double(local ? 0 : a.entre(1, 4)), double(local ? 1 : a.entre(1, 2)), double(planta),
                      a.siono(70) ? u("S") : u("N"), renta * 200,
                      QStringLiteral("%1").arg(a.entre(1000000, 9999999)) + QStringLiteral("YJ2743N0001") +
                          QStringLiteral("AB"),
                      inicio, inicio.addYears(local ? 3 : 1), u("A"), renta * 2,
                      redondea(2, (long double)base + biva - birpf), base, biva, birpf,
                      QStringLiteral("CA-%1/%2").arg(k).arg(inicio.year())});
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
            inmuebles.push_back(std::move(in));
        }
        lineas.close();
        tr.commit();
        r.inmuebles = n.inmuebles;
    }

    // Invoices of series A, month after month over the properties, with
    // their lines and pending receipts.
    {
        engine::Transaction tr(*db);
        for (const char *t : {"CABALB", "LINALB", "pendient"})
            vaciar(*db, u(t));
        Insercion cab(*db, "CABALB",
                      {"Serie", "Albaran", "Fecha", "Cliente", "Nombre", "Inmueble", "Base0", "Base1",
                       "Base2", "Base3", "Iva1", "Iva2", "Iva3", "Birpf", "Re1", "Irpf", "Conta"});
        Insercion lin(*db, "LINALB",
                      {"Serie", "Albaran", "Numlin", "Concepto", "Cantidad", "Precio", "Iva", "Irpf", "Ref"});
        Insercion pen(*db, "pendient",
                      {"Cliente", "Fechafra", "Descripcion", "Total", "Pendiente", "Factura", "Serie",
                       "Nomcli", "Autonum", "Vto", "Inmueble"});
        const int conInquilino = n.inquilinos > 0 ? std::min(n.inmuebles, n.inquilinos) : 0;
        const int meses = conInquilino > 0 ? (n.facturas + conInquilino - 1) / conInquilino : 0;
        const QDate primero = QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1).addMonths(-meses + 1);
        static const char *const mesesnombre[] = {"ENERO", "FEBRERO", "MARZO", "ABRIL", "MAYO", "JUNIO", "JULIO",
                                                  "AGOSTO", "SEPTIEMBRE", "OCTUBRE", "NOVIEMBRE", "DICIEMBRE"};
        int autonum = 0;
        for (int f = 0; f < n.facturas && conInquilino > 0; ++f) {
            const int numero = f + 1;
            const Inmueble &in = inmuebles[std::size_t(f % conInquilino)];
            const QDate fecha = primero.addMonths(f / conInquilino);
            const Inquilino &iq = inquilinos[std::size_t(in.inquilino - 1)];
            double bases[4] = {0, 0, 0, 0};
            double birpf = 0;
            int numlin = 0;
            for (const Linea &l : in.lineas) {
                const double importe = redondea(2, (long double)l.cantidad * l.pvp);
                const int tramo = l.iva == 21 ? 1 : l.iva == 10 ? 2 : l.iva == 4 ? 3 : 0;
                bases[tramo] += importe;
                if (l.irpf == 19)
                    birpf += importe;
                lin.fila({u("A"), double(numero), double(++numlin),
                          QStringLiteral("%1 %2/%3").arg(l.nombre.toUpper(), u(mesesnombre[fecha.month() - 1]))
                              .arg(fecha.year()).left(60),
                          l.cantidad, l.pvp, l.iva, l.irpf, double(l.ref)});
                ++r.lineasfactura;
            }
            cab.fila({u("A"), double(numero), fecha, double(in.inquilino), iq.nombre,
                      double(f % conInquilino + 1), bases[0], bases[1], bases[2], bases[3], 21.0, 10.0,
                      4.0, birpf, 19.0, 19.0, u("N")});
            // The invoice total as the data module computes it.
            auto R = [](long double x) { return redondea(2, x); };
            const double total1 = R((long double)bases[1] + R(bases[1] * 21.0L / 100) - R(birpf * 19.0L / 100));
            const double total2 = R((long double)bases[2] + R(bases[2] * 10.0L / 100));
            const double total3 = R((long double)bases[3] + R(bases[3] * 4.0L / 100));
            const double total = R((long double)bases[0] + total1 + total2 + total3);
            const int plazos = n.recibos;
            double resto = total;
            for (int p = 0; p < plazos; ++p) {
                const double parte = p == plazos - 1 ? resto : redondea(2, (long double)total / plazos);
                resto = redondea(2, (long double)resto - parte);
                pen.fila({double(in.inquilino), fecha,
                          QStringLiteral("Recibo %1/%2").arg(fecha.month(), 2, 10, QLatin1Char('0')).arg(fecha.year()),
                          parte, parte, double(numero), u("A"), iq.nombre.left(35), double(++autonum),
                          fecha.addDays(5 + 30 * p), double(f % conInquilino + 1)});
                ++r.recibos;
            }
        }
        tr.commit();
        r.facturas = conInquilino > 0 ? n.facturas : 0;
    }
    parametros(*db, r.facturas + 1, n.inquilinos + 1);
    // The shipped invoice and receipt templates, and the rows naming them.
    escribeplantillasdefecto(QDir(programa).filePath(QStringLiteral("report")));
    registraplantillasdefecto(*db);
    return r;
}

} // namespace demo
