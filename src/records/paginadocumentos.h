// The page " Documentos asociados " of a tenant's or a property's record:
// the owner's documents in a read-only grid, ordered by date or by
// description (optionally of one document type), and the buttons that add,
// edit, delete and open them.
#pragma once

#include "documentos.h"

#include <QWidget>

#include <functional>

class DBGrid;
class QComboBox;
class QLineEdit;
class QToolButton;
namespace engine { class Dataset; class Table; }

class TPaginaDocumentos : public QWidget {
    Q_OBJECT
public:
    explicit TPaginaDocumentos(Propietario propietario, QWidget *parent = nullptr);
    ~TPaginaDocumentos() override;

    // Stores the owner's record and puts it back into edit before a
    // document is added; false when it could not (the user has been told).
    // By default a record being edited or inserted is posted and edited again.
    void setGuardarpropietario(std::function<bool()> guardar) { m_guardar = std::move(guardar); }

    engine::Table *documentos() const { return m_documentos; }
    DBGrid *grid() const { return dbgridoc; }

    // The toolbar's operations.
    void nuevoClick();
    void editarClick();
    void suprimirClick();
    void verarchivoClick();
    // Applies the order selected in "Ordenar por" (and the type range).
    void ordenarClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool guardarpordefecto();
    int abrirficha();
    void tipoClick();
    bool vtipo1Exit();
    bool localizatipo(const QString &tipo);
    QString tipofiltro() const;

    Propietario m_propietario;
    engine::Table *m_documentos;
    engine::Dataset *m_dueno;
    std::function<bool()> m_guardar;
    QString m_carpeta;
    bool m_mostrada = false;

    QLineEdit *vtipo1;
    QToolButton *btipo1;
    QToolButton *btodos;
    QLineEdit *destipo;
    QToolButton *nuevo;
    QToolButton *editar;
    QToolButton *suprimir;
    QToolButton *verarchivo;
    QToolButton *scan;
    QLineEdit *buscar;
    QComboBox *ordenar;
    DBGrid *dbgridoc;
};

// Places the documents page in an owner's page container (an empty widget
// of the owner's record) and returns it.
TPaginaDocumentos *colocarpaginadocumentos(QWidget *contenedor, Propietario propietario);
