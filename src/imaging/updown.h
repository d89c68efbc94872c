// An up-down control bound to a line edit: its arrows (and the Up and Down
// keys in the edit) step a position between a minimum and a maximum, with or
// without wrapping, and write it into the edit; typing a number in the edit
// moves the position.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

class UpDown : public QWidget {
    Q_OBJECT
public:
    UpDown(QLineEdit *buddy, QWidget *parent = nullptr);

    void setRange(int minimum, int maximum);
    int minimum() const { return min; }
    int maximum() const { return max; }
    void setWrap(bool wrap) { wraps = wrap; }
    // The position; setting it does not touch the edit.
    int position() const { return pos; }
    void setPosition(int position);

    // One step up (+1) or down (-1), written into the edit.
    void step(int delta);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void editChanged(const QString &text);

    QLineEdit *buddy;
    QToolButton *upButton;
    QToolButton *downButton;
    int min = 0;
    int max = 100;
    int pos = 0;
    bool wraps = false;
};
