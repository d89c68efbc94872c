// The page " Incidencias " of the tenant record: the tenant's incidents in
// a grid with the current one's note beside it, a navigator and the buttons
// that add, delete and edit incidents.
#pragma once

#include <QList>
#include <QWidget>

class DBGrid;
class DBMemo;
class DBNavigator;
class QToolButton;

class TPaginaIncidencias : public QWidget {
    Q_OBJECT
public:
    explicit TPaginaIncidencias(QWidget *parent = nullptr);
    ~TPaginaIncidencias() override;

    DBGrid *grid() const { return gridincidencias; }

    void nuevaClick();
    void borrarClick();
    void editarClick();

    // Row keys (Auto) of the incidents stored from this page since it was created.
    const QList<qint64> &anadidas() const { return m_anadidas; }

private:
    void guardada();

    QList<qint64> m_anadidas;
    DBGrid *gridincidencias;
    DBMemo *nota;
    DBNavigator *navegador;
    QToolButton *nueva;
    QToolButton *borrar;
    QToolButton *editar;
    QToolButton *imprimir;
};

// Places the incidents page in the tenant record's page container.
TPaginaIncidencias *colocarpaginaincidencias(QWidget *contenedor);
