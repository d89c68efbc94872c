// The reference tables: seven code-and-name tables (nationalities,
// professions, incident types, document types, property types, supplier
// types, contact types) and the expense groups, each with its record dialog
// and its browse window, which is also the table's picker. One description
// per member says how it differs from the others.
#pragma once

#include "brwregistro.h"
#include "campovalidado.h"
#include "dlgregistro.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class DBEdit;
namespace engine { class Field; class Table; }

enum class Miembro {
    Nacionalidades,
    Profesiones,
    TiposIncidencia,
    TiposDocumento,
    TiposVivienda,
    TiposProveedor,
    TiposContacto,
    GruposGastos,
};

struct Referencia {
    // Code proposed by "Nuevo".
    enum class Propuesta {
        Ninguna,          // the code is typed
        Maximo,           // highest existing code plus one
        MaximoEnCodigo,   // the same, after switching to the code order
    };

    std::function<engine::Table *()> tabla;   // the data-module table
    QString captiondialogo;
    QString etiquetacodigo;
    QString etiquetanombre;
    QString camponombre = QStringLiteral("Nombre");
    QList<QPair<QString, QString>> extras;    // further boxes of the dialog: field, label
    int maxcodigo = 0;                        // characters of the code box (0: the field's)
    bool nombremayusculas = false;            // the name box writes upper case
    std::function<bool(DBEdit *)> codigovalido;  // check on leaving the code box
    QString mensajecodigo;                    // and its refusal
    AvisoCampo avisocodigo = AvisoCampo::Mensaje;

    QString captionbrowse;
    QString rotulo;                           // large caption on the browse's toolbar
    QString entradanombre = QStringLiteral("Nombre");
    QString etiquetagrid;                     // title of the name column (empty: the field's)
    QString indicenombre;
    Propuesta propuesta = Propuesta::Maximo;
    BusquedaCodigo busqueda = BusquedaCodigo::Texto;
    bool cancelarango = true;
    bool navegador = false;
    bool esccierra = false;
    QList<UsoRegistro> usos;
    std::function<void(const engine::Field &)> seleccion;   // picker result
};

const Referencia &referencia(Miembro miembro);

// The record dialog of a member.
class TDlgReferencia : public TDlgRegistro {
    Q_OBJECT
public:
    explicit TDlgReferencia(Miembro miembro, QWidget *parent = nullptr);
    ~TDlgReferencia() override;

private:
    const Referencia &m_ref;
};

// The browse window of a member.
class TBrwReferencia : public TBrwRegistro {
    Q_OBJECT
public:
    explicit TBrwReferencia(Miembro miembro, QWidget *parent = nullptr);
    ~TBrwReferencia() override;

protected:
    void proponer() override;
    void abrirficha() override;

private:
    Miembro m_miembro;
};

// One pair of classes per member, named as the rest of the program calls them.

// Nationalities.
class Tdlgnacio : public TDlgReferencia {
    Q_OBJECT
public:
    explicit Tdlgnacio(QWidget *parent = nullptr) : TDlgReferencia(Miembro::Nacionalidades, parent) {}
};

class Tbrwnacio : public TBrwReferencia {
    Q_OBJECT
public:
    explicit Tbrwnacio(QWidget *parent = nullptr) : TBrwReferencia(Miembro::Nacionalidades, parent) {}
};

// Professions.
class Tdlgprofes : public TDlgReferencia {
    Q_OBJECT
public:
    explicit Tdlgprofes(QWidget *parent = nullptr) : TDlgReferencia(Miembro::Profesiones, parent) {}
};

class Tbrwprofes : public TBrwReferencia {
    Q_OBJECT
public:
    explicit Tbrwprofes(QWidget *parent = nullptr) : TBrwReferencia(Miembro::Profesiones, parent) {}
};

// Incident types.
class Tdlgtinciden : public TDlgReferencia {
    Q_OBJECT
public:
    explicit Tdlgtinciden(QWidget *parent = nullptr) : TDlgReferencia(Miembro::TiposIncidencia, parent) {}
};

class Tbrwtinciden : public TBrwReferencia {
    Q_OBJECT
public:
    explicit Tbrwtinciden(QWidget *parent = nullptr) : TBrwReferencia(Miembro::TiposIncidencia, parent) {}
};

// Document types.
class Tdlgtipod : public TDlgReferencia {
    Q_OBJECT
public:
    explicit Tdlgtipod(QWidget *parent = nullptr) : TDlgReferencia(Miembro::TiposDocumento, parent) {}
};

class Tbrwtipod : public TBrwReferencia {
    Q_OBJECT
public:
    explicit Tbrwtipod(QWidget *parent = nullptr) : TBrwReferencia(Miembro::TiposDocumento, parent) {}
};

// Property types.
class Tdlgtipov : public TDlgReferencia {
    Q_OBJECT
public:
    explicit Tdlgtipov(QWidget *parent = nullptr) : TDlgReferencia(Miembro::TiposVivienda, parent) {}
};

class Tbrwtipov : public TBrwReferencia {
    Q_OBJECT
public:
    explicit Tbrwtipov(QWidget *parent = nullptr) : TBrwReferencia(Miembro::TiposVivienda, parent) {}
};

// Supplier types.
class Tdlgtipop : public TDlgReferencia {
    Q_OBJECT
public:
    explicit Tdlgtipop(QWidget *parent = nullptr) : TDlgReferencia(Miembro::TiposProveedor, parent) {}
};

class Tbrwtipop : public TBrwReferencia {
    Q_OBJECT
public:
    explicit Tbrwtipop(QWidget *parent = nullptr) : TBrwReferencia(Miembro::TiposProveedor, parent) {}
};

// Contact types.
class Tdlgtipocon : public TDlgReferencia {
    Q_OBJECT
public:
    explicit Tdlgtipocon(QWidget *parent = nullptr) : TDlgReferencia(Miembro::TiposContacto, parent) {}
};

class Tbrwtipocon : public TBrwReferencia {
    Q_OBJECT
public:
    explicit Tbrwtipocon(QWidget *parent = nullptr) : TBrwReferencia(Miembro::TiposContacto, parent) {}
};

// Expense groups.
class Tdlgcongi : public TDlgReferencia {
    Q_OBJECT
public:
    explicit Tdlgcongi(QWidget *parent = nullptr) : TDlgReferencia(Miembro::GruposGastos, parent) {}
};

class Tbrwcongi : public TBrwReferencia {
    Q_OBJECT
public:
    explicit Tbrwcongi(QWidget *parent = nullptr) : TBrwReferencia(Miembro::GruposGastos, parent) {}
};
