/*
 * A row of tool buttons that move a dataset's current record, jump by m_pageSize records, and mark
 * a record and return to it by bookmark. Each button calls press with its own identity; press acts
 * on the dataset and then refreshes the buttons. updateButtons also runs on the dataset's data,
 * scroll, state and record signals, so the buttons' enabled state follows the dataset. A move that
 * fails is shown as a message rather than raised.
 */
#include "dbnavigator.h"

#include "application.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

// The buttons' pictures, drawn so that they look the same on every desktop.
QIcon navigatorIcon(DBNavigator::Button button)
{
    // Drawn on a transparent 16 by 16 pixmap: triangles pointing left or right, bars for first and
    // last, and a flag for the bookmark buttons.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 30));
    // left(x) draws a triangle with its point at x and its base 6 pixels to the right, from y 3 to
    // 13. right(x) draws the mirror image, pointing right.
    auto left = [&](qreal x) {
        QPainterPath path;
        path.moveTo(x, 8);
        path.lineTo(x + 6, 3);
        path.lineTo(x + 6, 13);
        path.closeSubpath();
        p.drawPath(path);
    };
    auto right = [&](qreal x) {
        QPainterPath path;
        path.moveTo(x + 6, 8);
        path.lineTo(x, 3);
        path.lineTo(x, 13);
        path.closeSubpath();
        p.drawPath(path);
    };
    // flag leaves the brush set to its own colour, which is why the go-to picture sets the dark
    // brush again before drawing its arrow.
    auto flag = [&](const QColor &colour) {
        p.fillRect(QRectF(4, 2, 1.5, 12), QColor(30, 30, 30));
        QPainterPath path;
        path.moveTo(5.5, 2);
        path.lineTo(13, 5);
        path.lineTo(5.5, 8);
        path.closeSubpath();
        p.setBrush(colour);
        p.drawPath(path);
    };
    switch (button) {
    case DBNavigator::First: p.fillRect(QRectF(3, 3, 2, 10), QColor(30, 30, 30)); left(6); break;
    case DBNavigator::PriorPage: left(2); left(8); break;
    case DBNavigator::Prior: left(5); break;
    case DBNavigator::Next: right(5); break;
    case DBNavigator::NextPage: right(2); right(8); break;
    case DBNavigator::Last: right(5); p.fillRect(QRectF(11, 3, 2, 10), QColor(30, 30, 30)); break;
    case DBNavigator::SetBookmark: flag(QColor(0, 120, 215)); break;
    case DBNavigator::GotoBookmark:
        flag(QColor(0, 160, 60));
        p.setBrush(QColor(30, 30, 30));
        right(8.5);
        break;
    }
    return QIcon(pixmap);
}

} // namespace

DBNavigator::DBNavigator(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The buttons are laid out left to right in the order they are added here.
    addButton(First, QStringLiteral("Primer registro"));
    addButton(PriorPage, QStringLiteral("Retroceder 10 registros"));
    addButton(Prior, QStringLiteral("Registro anterior"));
    addButton(Next, QStringLiteral("Siguiente registro"));
    addButton(NextPage, QStringLiteral("Avanzar 10 registros"));
    addButton(Last, QStringLiteral("Último registro"));
    addButton(SetBookmark, QStringLiteral("Marcar registro"));
    addButton(GotoBookmark, QStringLiteral("Volver al registro marcado"));
    updateButtons();
}

void DBNavigator::setDataset(engine::Dataset *dataset)
{
    // Drops the connections to the previous dataset and clears any bookmark taken on it.
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_dataset = dataset;
    m_bookmark = engine::Bookmark();
    if (dataset) {
        for (auto signal : {&engine::Dataset::dataChanged, &engine::Dataset::scrolled,
                            &engine::Dataset::stateChanged, &engine::Dataset::recordChanged})
            m_connections << connect(dataset, signal, this, &DBNavigator::updateButtons);
        m_connections << connect(dataset, &QObject::destroyed, this, &DBNavigator::updateButtons);
    }
    updateButtons();
}

void DBNavigator::setVisibleButtons(Buttons buttons)
{
    // Buttons not in the set are hidden, and the rest are shown.
    for (auto it = m_buttons.begin(); it != m_buttons.end(); ++it)
        it.value()->setVisible(buttons.testFlag(it.key()));
}

QToolButton *DBNavigator::button(Button which) const
{
    // A button not in the map gives a null pointer.
    return m_buttons.value(which);
}

void DBNavigator::press(Button which)
{
    // Nothing happens without an open dataset.
    if (!m_dataset || !m_dataset->isActive())
        return;
    engine::Dataset &ds = *m_dataset;
    try {
        switch (which) {
        case First: ds.first(); break;
        case PriorPage: ds.moveBy(-m_pageSize); break;
        case Prior: ds.prior(); break;
        case Next: ds.next(); break;
        case NextPage: ds.moveBy(m_pageSize); break;
        case Last: ds.last(); break;
        case SetBookmark: m_bookmark = ds.bookmark(); break;
        case GotoBookmark:
            // A bookmark the dataset no longer accepts is forgotten, which also disables the go-to
            // button at the next refresh.
            if (m_bookmark.isValid()) {
                if (ds.bookmarkValid(m_bookmark))
                    ds.gotoBookmark(m_bookmark);
                else
                    m_bookmark = engine::Bookmark();
            }
            break;
        }
    } catch (...) {
        Application::showException(std::current_exception());
    }
    // The buttons are refreshed even after an error, so they match the record where the dataset
    // stopped.
    updateButtons();
}

void DBNavigator::updateButtons()
{
    // Without an open dataset, the dataset counts as being at both ends and empty, so every button
    // is disabled. Moving is allowed while editing, but bookmarks only while browsing, and setting
    // one also needs at least one record.
    const bool active = m_dataset && m_dataset->isActive();
    const bool browsing = active && !m_dataset->isEditing();
    const bool bof = !active || m_dataset->bof();
    const bool eof = !active || m_dataset->eof();
    const bool empty = !active || m_dataset->isEmpty();
    m_buttons[First]->setEnabled(active && !bof);
    m_buttons[PriorPage]->setEnabled(active && !bof);
    m_buttons[Prior]->setEnabled(active && !bof);
    m_buttons[Next]->setEnabled(active && !eof);
    m_buttons[NextPage]->setEnabled(active && !eof);
    m_buttons[Last]->setEnabled(active && !eof);
    m_buttons[SetBookmark]->setEnabled(browsing && !empty);
    m_buttons[GotoBookmark]->setEnabled(browsing && m_bookmark.isValid());
}

void DBNavigator::addButton(Button which, const QString &hint)
{
    auto *b = new QToolButton(this);
    b->setIcon(navigatorIcon(which));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    // The buttons never take the focus, so clicking one leaves the focus in the form's controls.
    b->setFocusPolicy(Qt::NoFocus);
    b->setIconSize(QSize(16, 16));
    // Each button's lambda captures its own identity, so a single press method serves all of them.
    connect(b, &QToolButton::clicked, this, [this, which] { press(which); });
    layout()->addWidget(b);
    m_buttons.insert(which, b);
}
