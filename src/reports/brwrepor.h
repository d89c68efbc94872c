// The report-file window: the report files (.qr2) of the report folder with
// their titles, dates, names and kinds; new, change, preview and delete
// through the report designer; also the picker of a report file (selinforme)
// for the company parameters' templates.
#pragma once

#include <QMainWindow>

class QEventLoop;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class Tbrwrepor : public QMainWindow {
    Q_OBJECT
public:
    explicit Tbrwrepor(QWidget *parent = nullptr);
    ~Tbrwrepor() override;
    Q_DISABLE_COPY(Tbrwrepor)

    // Runs once after construction: takes modoseleccion (a picker: an
    // ordinary window without minimise button) and clears it.
    void FormCreate();
    bool espicker() const { return m_picker; }
    // Shows the window modally until it closes (and frees itself); true
    // when a file was chosen (selinforme holds it).
    bool ejecutarmodal();

    // Rebuilds the list from the report folder; called on show and after
    // each designer run.
    void CreaListaFiles();

    // Toolbar actions.
    void nuevoClick();
    void modificarClick();
    void eliminarClick();
    void vistaClick();

    QTreeWidget *ListView1;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QToolButton *boton(QToolBar *barra, const QString &nombre, const QString &pista, const QString &icono);

    QString m_carpeta;           // the report folder
    bool m_picker = false;       // runs as a modal picker
    bool *m_elegido = nullptr;   // ejecutarmodal()'s result while it runs
    QEventLoop *m_bucle = nullptr; // ejecutarmodal()'s loop while it runs
};

// The kind of a report file from its name's first character: "L" gives
// "Etiquetas", "Q" gives "Informe", anything else (lower case too) "Usuario".
QString tipoinforme(const QString &fichero);

// Opens the report-file window: an open one is fronted; otherwise one is
// created in the main window's area. With lookup on it runs as a modal
// picker and the result is true when a file was chosen (selinforme holds its
// bare name; callers empty selinforme first).
bool abrirventanarepor(bool lookup = false);
