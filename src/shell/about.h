// The about box of the letting program: name, version, the date of the
// program file and a panel whose lines scroll on a double click.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QStringList>
#include <QWidget>

class QPushButton;
class QTimer;

// A panel that shows its child controls; while active it hides them, paints
// a silver-to-grey gradient and scrolls its text lines upwards in a cycle.
class SecretPanel : public QWidget {
    Q_OBJECT
public:
    explicit SecretPanel(QWidget *parent = nullptr);

    void setLines(const QStringList &lines);
    QStringList lines() const { return textLines; }
    bool isActive() const { return active; }
    void setActive(bool on);
    void toggle() { setActive(!active); }

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void step();
    QStringList textLines;   // the lines that scroll
    QTimer *timer;           // scroll step while active
    bool active = false;     // scrolling
    int offset = 0;          // pixels scrolled in the current cycle
};

// A centred, word-wrapped label painted with a shadow at its bottom right,
// highlighted while the mouse is over it.
class ShadowLabel : public QLabel {
    Q_OBJECT
public:
    explicit ShadowLabel(const QString &text, QWidget *parent = nullptr);
    bool isHighlighted() const { return highlighted; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool highlighted = false;  // mouse over the label
};

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget *parent = nullptr);
    Q_DISABLE_COPY(TAboutForm)

    // The picture every window of the program shows as its icon.
    static QIcon iconoaplicacion();

    bool eventFilter(QObject *watched, QEvent *event) override;
    // Esc closes the box as OK does.
    void reject() override { accept(); }

    SecretPanel *SecretPanel1 = nullptr;  // scrolling lines
    QLabel *AppIcon = nullptr;            // application icon; double click toggles the panel
    ShadowLabel *WebLabel = nullptr;      // program name and purpose
    QLabel *Label1 = nullptr;             // version
    QLabel *Label7 = nullptr;             // empty line
    QLabel *Label8 = nullptr;             // date of the program file
    QPushButton *OkBtn = nullptr;         // closes the box
};
