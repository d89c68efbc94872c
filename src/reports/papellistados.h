// The paper of listings, as the printer settings and the company parameters
// both offer it: the paper list and the width and height of a custom paper,
// read from and written to [Listados] of the machine's settings file and
// the program-wide print settings.
#pragma once

#include <QWidget>

class IniFile;
class QComboBox;
class QLineEdit;

class TPapelListados : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY(TPapelListados)
public:
    explicit TPapelListados(QWidget *parent = nullptr);
    ~TPapelListados() override;

    QComboBox *papell;   // "A4 - 210 x 297 mm", "Carta - 8'5 x 11"", "Personalizado"
    QLineEdit *anchol;   // custom width, mm
    QLineEdit *altol;    // custom height, mm

    // [Listados] Papel (default 0) and, for a custom paper, Ancho and Alto
    // (defaults 210 and 297); then the paper rule.
    void leer(const IniFile &ini);
    // The paper rule: A4 and Carta show their sizes in the disabled boxes; a
    // custom paper enables them and focuses the width.
    void papellClick();
    // For a custom paper, both sizes must be whole numbers: otherwise the
    // user is told, the box gets the focus and the answer is false.
    bool comprobar();
    // Writes [Listados] Papel and, for a custom paper, Ancho and Alto, and
    // sets the program-wide print settings; comprobar() must have passed.
    void escribir(IniFile &ini) const;
};
