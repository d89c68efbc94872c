// The up-down control.
#include "updown.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

// The arrows auto-repeat, so holding one keeps stepping. They take no focus, so keyboard focus
// stays in the edit, whose Up and Down keys reach eventFilter() through the filter installed
// below.
UpDown::UpDown(QLineEdit *buddy, QWidget *parent)
    : QWidget(parent), buddy(buddy), upButton(new QToolButton(this)), downButton(new QToolButton(this))
{
    upButton->setArrowType(Qt::UpArrow);
    downButton->setArrowType(Qt::DownArrow);
    for (QToolButton *b : {upButton, downButton}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(16, 11);
    }
    upButton->setObjectName(QStringLiteral("up"));
    downButton->setObjectName(QStringLiteral("down"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(upButton);
    layout->addWidget(downButton);
    connect(upButton, &QToolButton::clicked, this, [this] { step(1); });
    connect(downButton, &QToolButton::clicked, this, [this] { step(-1); });
    // step() writes into the edit, which fires textChanged and runs editChanged() with the number
    // just written. That leaves the position as it is.
    connect(buddy, &QLineEdit::textChanged, this, &UpDown::editChanged);
    buddy->installEventFilter(this);
}

void UpDown::setRange(int minimum, int maximum)
{
    min = minimum;
    // A maximum below the minimum is raised to it, so std::clamp here and in setPosition() always
    // gets min <= max.
    max = std::max(minimum, maximum);
    pos = std::clamp(pos, min, max);
}

void UpDown::setPosition(int position)
{
    pos = std::clamp(position, min, max);
}

// Past either end the position goes to the other end when wrapping, else it stays at the limit.
// With 0..100 at 100, step(1) gives 0 with wrapping and 100 without.
void UpDown::step(int delta)
{
    int next = pos + delta;
    if (next > max)
        next = wraps ? min : max;
    else if (next < min)
        next = wraps ? max : min;
    pos = next;
    buddy->setText(QString::number(pos));
}

bool UpDown::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == buddy && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            step(key == Qt::Key_Up ? 1 : -1);
            // Returning true keeps the key from the edit itself.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void UpDown::editChanged(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    // Text that is not a number, or is outside the range, leaves the position where it was, even
    // though the edit now shows something else.
    if (ok && value >= min && value <= max)
        pos = value;
}
