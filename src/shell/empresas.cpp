#include "empresas.h"

#include "arranque.h"
#include "datos.h"
#include "datos1.h"
#include "plantillasdefecto.h"
#include "tablas.h"

#include "common/ajustes.h"
#include "common/bloqueorango.h"
#include "common/carpetas.h"
#include "common/errores.h"
#include "common/errorsistema.h"
#include "engine/database.h"
#include "engine/engineerror.h"
#include "engine/missingindexes.h"
#include "engine/recordlock.h"
#include "engine/session.h"
#include "engine/table.h"
#include "forms/uiservices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// Name of the file whose shared lock marks a company folder as open.
const QString kFicheroUso = QStringLiteral("uso.lck");

int usoFd = -1;  // this program's open company folder lock, or -1
// The lock of the company folder this program has just made, held until
// its row is posted or the folder discarded; -1 when none.
int creacionFd = -1;
// The file that marks a company folder as made but not yet registered.
const QString kFicheroCreando = QStringLiteral(".creando");

// Takes a whole-file lock (shared or exclusive) on fd without waiting.
bool lockFile(int fd, short type)
{
    return bloqueorango(fd, F_OFD_SETLK, type, 0, 0) == 0;
}

int openUseFile(const QString &carpeta)
{
    const QByteArray path = QFile::encodeName(QDir(carpeta).filePath(kFicheroUso));
    return ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
}

QString mensajeduplicado()
{
    return QStringLiteral("Error en la tabla EMPRESAS") + QLatin1Char('\n')
        + QStringLiteral("Código ya existe");
}

// The staging folder a new company is built in, held by its creation. Each
// creation has a folder of its own, so two workstations creating the same
// code at once never build into (or remove) each other's; the dot in its
// name keeps the program from ever taking it for a data folder. The
// creation holds a lock on the folder's uso.lck, locked before the file
// takes that name: a staging folder whose lock nobody holds was left by a
// creation that died, and the next creation removes it.
void soltarcreacion()
{
    if (creacionFd >= 0)
        ::close(creacionFd);
    creacionFd = -1;
}

class Provisional {
public:
    explicit Provisional(const QString &codigo)
    {
        for (;;) {
            m_carpeta = carpetaempresa(codigo) + QStringLiteral(".nueva.") + aleatorio();
            // mkdir fails on a name that exists: the folder is this creation's alone.
            if (::mkdir(QFile::encodeName(m_carpeta).constData(), 0777) != 0) {
                if (errno == EEXIST)
                    continue;
                throw NuvraError(QStringLiteral("No se puede crear la carpeta ") + m_carpeta + QStringLiteral(": ")
                                 + textoerrorsistema(errno));
            }
            const QByteArray temporal =
                QFile::encodeName(QDir(m_carpeta).filePath(QStringLiteral(".uso-") + aleatorio()));
            m_fd = ::open(temporal.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            int error = 0;
            bool otra = false;
            if (m_fd < 0) {
                error = errno;
                otra = error == ENOENT;
            } else if (!lockFile(m_fd, F_WRLCK)) {
                error = errno;
                otra = error == EAGAIN || error == EACCES;
            } else if (::rename(temporal.constData(),
                                QFile::encodeName(QDir(m_carpeta).filePath(kFicheroUso)).constData())
                       != 0) {
                error = errno;
                otra = error == ENOENT;
            } else {
                break;
            }
            // Another creation found the folder before its lock was in
            // place, took it for one left by a creation that died and
            // removes it: this creation begins again in a folder of its own.
            if (otra) {
                if (m_fd >= 0)
                    ::close(m_fd);
                m_fd = -1;
                m_carpeta.clear();
                continue;
            }
            suelta();
            throw NuvraError(QStringLiteral("No se puede crear la carpeta ") + m_carpeta + QStringLiteral(": ")
                             + textoerrorsistema(error));
        }
        QFile marca(QDir(m_carpeta).filePath(kFicheroCreando));
        if (!marca.open(QIODevice::WriteOnly)) {
            suelta();
            throw NuvraError(QStringLiteral("No se puede crear la carpeta ") + m_carpeta);
        }
    }
    ~Provisional() { suelta(); }
    Provisional(const Provisional &) = delete;
    Provisional &operator=(const Provisional &) = delete;

    QString carpeta() const { return m_carpeta; }
    // Moves the folder to destino, the company's folder from then on; its
    // lock is held (creacionFd) until the company's row is posted.
    bool entrega(const QString &destino)
    {
        if (!QDir().rename(m_carpeta, destino))
            return false;
        m_entregada = true;
        soltarcreacion();
        creacionFd = m_fd;
        m_fd = -1;
        return true;
    }

    // A company folder left by a creation that died after moving it into
    // place and before posting its row: marked as being made, and its lock
    // held by nobody.
    static bool abandonada(const QString &carpeta)
    {
        if (!QFileInfo::exists(QDir(carpeta).filePath(kFicheroCreando)))
            return false;
        const int fd = ::open(QFile::encodeName(QDir(carpeta).filePath(kFicheroUso)).constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool libre = lockFile(fd, F_WRLCK);
        ::close(fd);
        return libre;
    }

    // Removes the staging folders that no creation holds any longer, those
    // of a creation that died before its lock took its name among them:
    // a folder with no lock file, or with lock files that nobody holds.
    // (A creation that finds its folder gone at that moment begins again.)
    static void limpia()
    {
        const QDir programa(carpetaprograma);
        for (const QString &nombre : programa.entryList({QStringLiteral("db*.nueva.*")}, QDir::Dirs | QDir::Hidden)) {
            const QString carpeta = programa.filePath(nombre);
            QStringList bloqueos = QDir(carpeta).entryList({QStringLiteral(".uso-*")}, QDir::Files | QDir::Hidden);
            bloqueos << kFicheroUso;
            std::vector<int> abiertos;
            bool libre = true;
            for (const QString &b : std::as_const(bloqueos)) {
                const int fd = ::open(QFile::encodeName(QDir(carpeta).filePath(b)).constData(), O_RDWR | O_CLOEXEC);
                if (fd < 0)
                    continue;
                abiertos.push_back(fd);
                libre = libre && lockFile(fd, F_WRLCK);
            }
            // Removed while its locks are held, so that no creation takes it meanwhile.
            if (libre)
                QDir(carpeta).removeRecursively();
            for (const int fd : abiertos)
                ::close(fd);
        }
    }

private:
    static QString aleatorio() { return QString::number(QRandomGenerator::global()->generate(), 36); }
    // Removes the folder (unless handed over) while still holding its lock.
    void suelta()
    {
        if (!m_entregada && !m_carpeta.isEmpty())
            QDir(m_carpeta).removeRecursively();
        m_carpeta.clear();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    QString m_carpeta;
    int m_fd = -1;
    bool m_entregada = false;
};

// Files of the shared folder that belong to its live database and are
// therefore copied through the engine, or not at all.
bool ficherodelmotor(const QString &name)
{
    const QString db = engine::Database::databaseFileName();
    return name == db || name.startsWith(db + QLatin1Char('-'))
        || name == engine::RecordLockFile::fileName()
        || name.endsWith(QStringLiteral(".lck"), Qt::CaseInsensitive);
}

// A company made by an earlier version is brought up to date when it is
// opened, in one opening of its database: the indexes declared since, the
// marks that keep a row id once used from going to another row, and the
// shipped templates when it has none registered. A folder the user may
// only read opens as it is; so does one another workstation keeps busy,
// once it has its indexes. The next opening tries again.
void completaempresa(const QString &carpeta)
{
    const auto paso = [](bool ocupadavale, const std::function<void()> &hacer) {
        try {
            hacer();
        } catch (const engine::EngineError &e) {
            if (e.code() != engine::ReadOnlyFolder && !(ocupadavale && e.code() == engine::DatabaseBusy))
                throw;
        }
    };
    std::shared_ptr<engine::Database> db;
    paso(false, [&] { db = engine::Database::open(carpeta); });
    if (!db)
        return;
    paso(false, [&] { tablas::completaindices(*db); });
    paso(true, [&] { engine::addRowIdMarks(*db); });
    paso(true, [&] { completaplantillasempresa(*db); });
}

void informa(const Progreso &progreso, int value, int maximum)
{
    if (progreso)
        progreso(value, maximum);
}

} // namespace

bool codigoempresavalido(const QString &codigo)
{
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9]{1,4}$"));
    return valid.match(codigo).hasMatch();
}

QString carpetaempresa(const QString &codigo)
{
    return carpetaprograma + QStringLiteral("db") + codigo;
}

QString carpetacompartida()
{
    return carpetaprograma + QStringLiteral("db");
}

// ---------------------------------------------------------------------------
// Company in use

void marcaempresaenuso(const QString &carpeta)
{
    liberaempresaenuso();
    if (!QFileInfo(carpeta).isDir())
        return;
    const int fd = openUseFile(carpeta);
    if (fd < 0)
        return;
    if (!lockFile(fd, F_RDLCK)) {
        ::close(fd);
        throw NuvraError(QStringLiteral("La empresa se está eliminando en otro puesto."));
    }
    usoFd = fd;
}

void liberaempresaenuso()
{
    if (usoFd >= 0) {
        ::close(usoFd);
        usoFd = -1;
    }
}

bool empresaenuso(const QString &carpeta)
{
    const QByteArray path = QFile::encodeName(QDir(carpeta).filePath(kFicheroUso));
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = lockFile(fd, F_WRLCK);
    ::close(fd);
    return !free;
}

// ---------------------------------------------------------------------------
// Selection

void fijarempresa()
{
    if (!dm2 || !dm2->empresas->isActive() || dm2->empresas->isEmpty())
        return;
    guardaempresatrabajo(carpetaprograma, dm2->empresas->fieldByName(QStringLiteral("CODIGO")).asString());
}

bool seleccionaempresa()
{
    if (!dm2 || !dm2->empresas->isActive() || dm2->empresas->isEmpty())
        return false;
    QString codigo;
    try {
        codigo = dm2->empresas->fieldByName(QStringLiteral("CODIGO")).asString();
        if (!codigoempresavalido(codigo))
            throw NuvraError(QStringLiteral("Codigo no válido"));
        const QString carpeta = carpetaempresa(codigo);

        engine::Session &session = engine::Session::instance();
        if (session.aliasExists(aliasempresa)) {
            QStringList params = session.aliasParams(aliasempresa);
            const QString path = QStringLiteral("PATH=") + carpeta;
            if (params.isEmpty())
                params << path;
            else
                params[0] = path;
            session.modifyAlias(aliasempresa, params);
        } else {
            session.addStandardAlias(aliasempresa, carpeta, QStringLiteral("PARADOX"));
        }
        session.saveConfig();

        liberardm1();
        marcaempresaenuso(carpeta);
        completaempresa(carpeta);
        creardm1();
        fijarempresa();
        return true;
    } catch (const engine::EngineError &e) {
        liberardm1();
        liberaempresaenuso();
        if (e.code() == engine::DatabaseDamaged) {
            const QString nombre = dm2->empresas->fieldByName(QStringLiteral("NOMBRE")).asString();
            const QString fichero = QDir::toNativeSeparators(carpetaempresa(codigo) + QLatin1Char('/')
                                                             + engine::Database::databaseFileName());
            uiServices().message(nombreaplicacion(),
                                 QStringLiteral("No se puede abrir la empresa %1 %2: su base de datos está dañada.\n"
                                                "Fichero: %3\n"
                                                "El fichero no se ha modificado. Elija otra empresa o "
                                                "recupere una copia de seguridad.")
                                     .arg(codigo, nombre, fichero),
                                 MessageIcon::Error, MessageButton::Ok, MessageButton::Ok);
            return false;
        }
        uiServices().message(nombreaplicacion(), e.message(), MessageIcon::Error, MessageButton::Ok,
                             MessageButton::Ok);
        terminaprograma(1);
    } catch (const NuvraError &e) {
        liberaempresaenuso();
        uiServices().message(nombreaplicacion(), e.message(), MessageIcon::Error, MessageButton::Ok,
                             MessageButton::Ok);
        terminaprograma(1);
    } catch (...) {
        liberaempresaenuso();
        uiServices().message(nombreaplicacion(), QStringLiteral("Fallo de excepción general"),
                             MessageIcon::Error, MessageButton::Ok, MessageButton::Ok);
        terminaprograma(1);
    }
    return false;
}

// ---------------------------------------------------------------------------
// Creation

void crearcarpetanueva(const QString &codigo, const Progreso &progreso, const QString &nombre)
{
    if (!codigoempresavalido(codigo))
        throw NuvraError(QStringLiteral("Codigo no válido"));
    if (dm2 && !dm2->empresas->lookup(QStringLiteral("CODIGO"), codigo, QStringLiteral("CODIGO")).isNull())
        throw NuvraError(mensajeduplicado());

    const QString destino = carpetaempresa(codigo);
    const QDir destinoDir(destino);
    if (Provisional::abandonada(destino))
        QDir(destino).removeRecursively();
    if (destinoDir.exists()
        && !destinoDir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        throw NuvraError(QStringLiteral("La carpeta ") + destino
                         + QStringLiteral(" ya contiene ficheros: no se crea la empresa."));

    const QString origen = carpetacompartida();
    Provisional::limpia();
    Provisional staging(codigo);
    const QString provisional = staging.carpeta();

    try {
        QStringList ficheros;
        for (const QString &name : listaficheros(origen + QLatin1Char('/'))) {
            if (!ficherodelmotor(name))
                ficheros << name;
        }
        const int total = int(ficheros.size()) + 2;
        int hecho = 0;
        informa(progreso, hecho, total);

        {
            auto compartida = engine::Database::open(origen);
            compartida->copyTo(QDir(provisional).filePath(engine::Database::databaseFileName()));
        }
        informa(progreso, ++hecho, total);

        for (const QString &name : std::as_const(ficheros)) {
            if (!QFile::copy(QDir(origen).filePath(name), QDir(provisional).filePath(name)))
                throw NuvraError(QStringLiteral("No se puede copiar el fichero ") + name);
            informa(progreso, ++hecho, total);
        }

        tablas::crearcarpetaempresa(provisional);
        tablas::parametrosiniciales(provisional, nombre);
        // It prints from its first day: the shipped templates are in the
        // report folder and named in its tables.
        preparaplantillasempresa(*engine::Database::open(provisional), carpetareport());
        informa(progreso, ++hecho, total);

        if (destinoDir.exists() && !QDir().rmdir(destino))
            throw NuvraError(QStringLiteral("No se puede crear la carpeta ") + destino);
        if (!staging.entrega(destino))
            throw NuvraError(QStringLiteral("No se puede crear la carpeta ") + destino);
    } catch (const engine::EngineError &e) {
        throw NuvraError(e.message());
    }
}

void descartacarpetanueva(const QString &codigo)
{
    if (codigoempresavalido(codigo))
        QDir(carpetaempresa(codigo)).removeRecursively();
    soltarcreacion();
}

void terminacarpetanueva(const QString &codigo)
{
    if (codigoempresavalido(codigo))
        QFile::remove(QDir(carpetaempresa(codigo)).filePath(kFicheroCreando));
    soltarcreacion();
}

void crearempresa(const QString &codigo, const QString &nombre, const QVariant &year,
                  const Progreso &progreso)
{
    crearcarpetanueva(codigo, progreso, nombre);
    engine::Table &empresas = *dm2->empresas;
    try {
        empresas.append();
        empresas.fieldByName(QStringLiteral("CODIGO")).setAsString(codigo);
        empresas.fieldByName(QStringLiteral("NOMBRE")).setAsString(nombre);
        if (year.isValid() && !year.isNull())
            empresas.fieldByName(QStringLiteral("YEAR")).setValue(year);
        empresas.post();
        terminacarpetanueva(codigo);
    } catch (const engine::EngineError &e) {
        if (empresas.isEditing())
            empresas.cancel();
        descartacarpetanueva(codigo);
        throw NuvraError(e.code() == engine::KeyViolation ? mensajeduplicado() : e.message());
    } catch (...) {
        if (empresas.isEditing())
            empresas.cancel();
        descartacarpetanueva(codigo);
        throw;
    }
}

// ---------------------------------------------------------------------------
// Deletion

bool borrarempresa(const Progreso &progreso)
{
    if (!dm2 || !dm2->empresas->isActive() || dm2->empresas->isEmpty())
        return false;
    if (!confirm(QStringLiteral("¿Seguro que quiere eliminar la empresa?"), MessageButton::No))
        return false;
    if (!confirm(QStringLiteral("No será posible recuperar la empresa eliminada, ¿Desea continuar?"),
                 MessageButton::No))
        return false;

    const auto error = [](const QString &text) {
        uiServices().message(nombreaplicacion(), text, MessageIcon::Information, MessageButton::Ok,
                             MessageButton::Ok);
    };

    const QString codigo = dm2->empresas->fieldByName(QStringLiteral("CODIGO")).asString();
    // A code that names no folder of its own is never used to remove files.
    if (!codigoempresavalido(codigo)) {
        error(QStringLiteral("Codigo no válido"));
        return false;
    }
    const QString carpeta = carpetaempresa(codigo);

    liberardm1();
    liberaempresaenuso();

    // Held while the files go, so that no program opens the company meanwhile.
    int exclusiva = -1;
    if (QFileInfo(carpeta).isDir()) {
        exclusiva = openUseFile(carpeta);
        if (exclusiva >= 0 && !lockFile(exclusiva, F_WRLCK)) {
            ::close(exclusiva);
            error(QStringLiteral("La empresa está abierta en otro programa: no se puede eliminar."));
            return false;
        }
    }
    struct Release {
        int fd;
        ~Release()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } release{exclusiva};

    try {
        dm2->empresas->deleteRecord();
        const QStringList ficheros = listaficheros(carpeta + QLatin1Char('/'));
        int hecho = 0;
        informa(progreso, hecho, int(ficheros.size()));
        for (const QString &name : ficheros) {
            if (name != kFicheroUso && !QFile::remove(QDir(carpeta).filePath(name)))
                throw NuvraError(QStringLiteral("No se puede borrar ") + name);
            informa(progreso, ++hecho, int(ficheros.size()));
        }
        QFile::remove(QDir(carpeta).filePath(kFicheroUso));
        if (QFileInfo(carpeta).isDir() && !QDir().rmdir(carpeta))
            throw NuvraError(QStringLiteral("No se puede borrar la carpeta ") + carpeta);
    } catch (...) {
        error(QStringLiteral("Error al borrar empresa"));
        return false;
    }
    return true;
}
