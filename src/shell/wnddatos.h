// Base of the edit dialogs: a modal dialog with a status bar and the buttons
// "Aceptar" and "Cancelar" at the bottom, a close query the descendants
// answer (usually through cierraficha), and Enter moving across the columns
// of a grid.
#pragma once

#include <QDialog>

class QPushButton;
class QStatusBar;
class QVBoxLayout;
class QWidget;
namespace engine { class Dataset; }

class TWndDatos : public QDialog {
    Q_OBJECT
public:
    explicit TWndDatos(QWidget *parent = nullptr);
    ~TWndDatos() override;

    // The result the dialog is closing with (Accepted for "Aceptar"), valid
    // inside FormCloseQuery.
    int resultadomodal() const { return m_resultado; }

    // The table the dialog edits; the default close query applies
    // cierraficha to it.
    void setTablaficha(engine::Dataset *tabla) { m_tabla = tabla; }
    engine::Dataset *tablaficha() const { return m_tabla; }

    // Closes with r unless the close query refuses.
    void done(int r) override;

protected:
    // May the dialog close with resultadomodal()? Default: cierraficha on
    // the table when one is set, otherwise yes.
    virtual bool FormCloseQuery();
    // Enter in a data grid moves its selected column one to the right.
    bool FormKeyPress(QObject *watched, QKeyEvent *event);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

    // Where descendants put their controls (above the bottom panel).
    QWidget *cuerpo() const { return m_cuerpo; }

    QWidget *Panel1;
    QStatusBar *StatusBar1;
    QPushButton *aceptar;
    QPushButton *cancelar;

private:
    QWidget *m_cuerpo;
    engine::Dataset *m_tabla = nullptr;   // table of the default close query
    int m_resultado = Rejected;           // result being closed with
    bool m_closing = false;               // inside done()
};
