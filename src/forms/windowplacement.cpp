#include "windowplacement.h"

#include "dbgrid.h"

#include "common/carpetas.h"
#include "common/ficheroini.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace {

// The widget whose geometry is the window's place: the MDI frame around an
// MDI child, the widget itself otherwise.
const QWidget *frameOf(const QWidget *window)
{
    if (auto *sub = qobject_cast<const QMdiSubWindow *>(window->parentWidget()))
        return sub;
    return window;
}

QWidget *frameOf(QWidget *window)
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
        return sub;
    return window;
}

// The form a widget sits on: the child of an MDI frame, or its window.
const QWidget *formOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<const QMdiSubWindow *>(w->parentWidget()) || w->isWindow())
            return w;
    }
    return widget;
}

// The frame around a window of its own as the window system reports it.
QMargins marginsOf(const QWidget *w)
{
    const QRect inner = w->geometry();
    const QRect outer = w->frameGeometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

// The screen on which a window of its own placed at place (its client
// area, as saveWindow() keeps it) with a frame of those margins has its
// whole title bar; none when the bar is not whole on any.
const QScreen *screenOfTitleBar(const QRect &place, const QMargins &margins)
{
    const QRect bar(place.left(), place.top() - margins.top(), place.width(), margins.top());
    for (const QScreen *screen : QGuiApplication::screens())
        if (screen->availableGeometry().contains(bar))
            return screen;
    return nullptr;
}

QString gridSection(const QString &section, const DBGrid *grid)
{
    const QString name = grid->objectName().isEmpty() ? QStringLiteral("grid") : grid->objectName();
    return section + QLatin1Char('.') + name;
}

} // namespace

WindowPlacement::WindowPlacement(const QString &fileName, const QString &section)
    : m_section(section)
{
    if (fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')))
        m_path = QDir::fromNativeSeparators(fileName);
    else if (fileName.endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive))
        m_path = dirwindows() + QLatin1Char('/') + fileName;
    else
        m_path = dirwindows() + QLatin1Char('/') + fileName + QStringLiteral(".ini");
}

QString WindowPlacement::sectionOf(const QWidget *window) const
{
    if (!m_section.isEmpty())
        return m_section;
    if (!window->objectName().isEmpty())
        return window->objectName();
    return QString::fromLatin1(window->metaObject()->className());
}

void WindowPlacement::saveWindow(const QWidget *window) const
{
    const QWidget *frame = frameOf(window);
    const QRect g = frame->isWindow() ? frame->normalGeometry() : frame->geometry();
    const QRect place = g.isValid() ? g : frame->geometry();
    IniFile ini(m_path);
    const QString section = sectionOf(window);
    ini.writeInteger(section, QStringLiteral("Left"), place.x());
    ini.writeInteger(section, QStringLiteral("Top"), place.y());
    ini.writeInteger(section, QStringLiteral("Width"), place.width());
    ini.writeInteger(section, QStringLiteral("Height"), place.height());
    ini.writeInteger(section, QStringLiteral("State"),
                     frame->isMinimized() ? 1 : frame->isMaximized() ? 2 : 0);
    // Which coordinates these are: 1 the MDI area's, 0 the screen's.
    ini.writeInteger(section, QStringLiteral("Mdi"), frame->isWindow() ? 0 : 1);
    ini.save();
}

bool WindowPlacement::restoreWindow(QWidget *window) const
{
    IniFile ini(m_path);
    const QString section = sectionOf(window);
    if (!ini.valueExists(section, QStringLiteral("Width")))
        return false;
    QRect place(ini.readInteger(section, QStringLiteral("Left")),
                ini.readInteger(section, QStringLiteral("Top")),
                ini.readInteger(section, QStringLiteral("Width")),
                ini.readInteger(section, QStringLiteral("Height")));
    if (place.width() <= 0 || place.height() <= 0)
        return false;
    QWidget *frame = frameOf(window);
    // A place is used only in the coordinates it was kept in: a frame's in
    // the MDI area, a window's of its own on the screen. A place kept before
    // the file said which is taken for a frame's.
    const bool keptInArea = !ini.valueExists(section, QStringLiteral("Mdi"))
                            || ini.readInteger(section, QStringLiteral("Mdi")) != 0;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(frame); sub && sub->mdiArea()) {
        if (!keptInArea || !sub->mdiArea()->viewport()->rect().contains(place))
            return false;
    } else if (frame->isWindow()) {
        // Only where the whole title bar is on a screen, where the user can
        // take hold of it; the rest of the frame is brought onto that screen.
        const QMargins margins = windowFrameMargins(frame);
        const QScreen *screen = keptInArea ? nullptr : screenOfTitleBar(place, margins);
        if (!screen)
            return false;
        place = movedInside(place.marginsAdded(margins), screen->availableGeometry()).marginsRemoved(margins);
    }
    frame->setGeometry(place);
    switch (ini.readInteger(section, QStringLiteral("State"))) {
    case 1: frame->setWindowState(frame->windowState() | Qt::WindowMinimized); break;
    case 2: frame->setWindowState(frame->windowState() | Qt::WindowMaximized); break;
    default: break;
    }
    return true;
}

void WindowPlacement::saveGrid(const DBGrid *grid) const
{
    IniFile ini(m_path);
    const QString section = gridSection(sectionOf(formOf(grid)), grid);
    const QMap<QString, int> widths = grid->columnWidths();
    for (auto it = widths.begin(); it != widths.end(); ++it)
        ini.writeInteger(section, it.key(), it.value());
    ini.save();
}

bool WindowPlacement::restoreGrid(DBGrid *grid) const
{
    IniFile ini(m_path);
    const QString section = gridSection(sectionOf(formOf(grid)), grid);
    if (!ini.sectionExists(section))
        return false;
    QMap<QString, int> widths;
    for (const QString &key : ini.keys(section))
        widths.insert(key, ini.readInteger(section, key));
    grid->setColumnWidths(widths);
    return true;
}

void WindowPlacement::saveAll(const QWidget *window) const
{
    saveWindow(window);
    for (const DBGrid *grid : window->findChildren<DBGrid *>())
        saveGrid(grid);
}

bool WindowPlacement::restoreAll(QWidget *window) const
{
    const bool placed = restoreWindow(window);
    for (DBGrid *grid : window->findChildren<DBGrid *>())
        restoreGrid(grid);
    return placed;
}

QRect movedInside(QRect rect, const QRect &room)
{
    if (rect.right() > room.right())
        rect.moveRight(room.right());
    if (rect.bottom() > room.bottom())
        rect.moveBottom(room.bottom());
    if (rect.left() < room.left())
        rect.moveLeft(room.left());
    if (rect.top() < room.top())
        rect.moveTop(room.top());
    return rect;
}

QMargins windowFrameMargins(const QWidget *window)
{
    if (window->isVisible()) {
        const QMargins own = marginsOf(window);
        if (!own.isNull())
            return own;
    }
    for (const QWidget *w : QApplication::topLevelWidgets()) {
        if (w != window && w->isVisible() && !w->isMinimized() && !w->isMaximized() && !w->isFullScreen()
            && !(w->windowFlags() & Qt::FramelessWindowHint) && w->windowType() != Qt::Popup
            && w->windowType() != Qt::ToolTip) {
            const QMargins other = marginsOf(w);
            if (other.top() > 0)
                return other;
        }
    }
    return QMargins(0, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window), 0, 0);
}

void cascadeInArea(QMdiSubWindow *frame)
{
    QMdiArea *area = frame->mdiArea();
    if (!area)
        return;
    const QRect room = area->viewport()->rect();
    QList<QPoint> taken;
    for (const QMdiSubWindow *other : area->subWindowList()) {
        if (other != frame && other->isVisible() && !other->isMinimized() && !other->isMaximized())
            taken << other->pos();
    }
    const int step = frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frame);
    QPoint at = room.topLeft();
    while (taken.contains(at) && at.x() + step < room.right() && at.y() + step < room.bottom())
        at += QPoint(step, step);
    const QSize size = frame->size().boundedTo(room.size());
    frame->resize(size);
    // What the frame's own minimum keeps larger still starts at the top left.
    at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - frame->width())));
    at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - frame->height())));
    frame->move(at);
}
