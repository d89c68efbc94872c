// Tdlgimp: the printer settings of the machine: the printers for receipts
// and for listings, the preview and draft switches and the listing paper,
// kept in the machine's settings file and in the program-wide print
// settings.
#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class IniFile;
class QCheckBox;
class QComboBox;
class QPushButton;
class QToolButton;
class TPapelListados;

// The names of the installed printers (the print system's list unless a
// caller, a test, replaces it).
std::function<QStringList()> &impresorasinstaladas();
// The printer set-up dialog of an installed printer (the default printer's
// when none has that name, the PDF output's when none is installed); the
// system's dialog unless a caller replaces it.
std::function<void(const QString &)> &configurarimpresora();

class Tdlgimp : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(Tdlgimp)
public:
    explicit Tdlgimp(QWidget *parent = nullptr);
    ~Tdlgimp() override;

    // Every way of closing saves; a custom paper size that is not a whole
    // number keeps the dialog open and writes nothing.
    void done(int r) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    bool guardar();
    void bimp1Click();
    void bimp2Click();
    void abrirconfiguracion(QComboBox *impresora);

    QComboBox *vimp1;
    QToolButton *bimp1;
    QComboBox *vimp2;
    QToolButton *bimp2;
    QCheckBox *vista;
    QCheckBox *mborrador;
    TPapelListados *papel;
    QPushButton *cerrar;
    std::unique_ptr<IniFile> ficheroini;   // the settings file, from show to close
    bool m_mostrado = false;
};
