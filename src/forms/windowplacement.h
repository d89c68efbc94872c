// Window placement and grid column widths kept between runs in a settings
// file: the window's place, size and state, and each grid's widths by field
// name, in a section of the window's own.
#pragma once

#include <QMargins>
#include <QRect>
#include <QString>

class QMdiSubWindow;
class QWidget;
class DBGrid;

class WindowPlacement {
public:
    // fileName: a bare name ("nuvrarents", "ovantibill") is the file
    // <name>.ini of the per-user settings folder (dirwindows()); a path is
    // used as it stands. section: the window's section; empty uses the
    // window's object name (or its class name when it has none).
    explicit WindowPlacement(const QString &fileName = QStringLiteral("nuvrarents"),
                             const QString &section = QString());

    QString filePath() const { return m_path; }
    QString section() const { return m_section; }
    void setSection(const QString &section) { m_section = section; }

    // Saves the window's place (its MDI frame when it lives in one): Left,
    // Top, Width, Height of the normal geometry, State (0 normal,
    // 1 minimised, 2 maximised) and Mdi (1 when these are coordinates in an
    // MDI area, 0 on the screen).
    void saveWindow(const QWidget *window) const;
    // Restores what saveWindow() kept; false (the window untouched) when the
    // file holds nothing for it or holds a place it may not take: one kept
    // in the other kind of coordinates (a place without Mdi counts as kept
    // in an area), an MDI frame's place that no longer fits inside its area,
    // or a window's place whose title bar would not lie whole on a screen.
    // A window's frame that would leave that screen is moved back onto it,
    // its size kept.
    bool restoreWindow(QWidget *window) const;

    // Column widths of a grid, by field name, in the section
    // "<section>.<grid's object name>".
    void saveGrid(const DBGrid *grid) const;
    bool restoreGrid(DBGrid *grid) const;

    // Both of the above, for a window and every grid inside it; restoreAll
    // answers whether the window's place was restored.
    void saveAll(const QWidget *window) const;
    bool restoreAll(QWidget *window) const;

private:
    QString sectionOf(const QWidget *window) const;

    QString m_path;      // settings file
    QString m_section;   // fixed section, or empty
};

// The margins the window manager's frame (title bar and borders) adds
// around a window of its own: the window's own once it is shown; before
// that, those of a window of the program already shown; else a title bar of
// the style's height above it.
QMargins windowFrameMargins(const QWidget *window);

// rect moved, its size kept, so that it lies inside room as far as it
// fits; where it does not, its top left stays inside.
QRect movedInside(QRect rect, const QRect &room);

// Puts an MDI frame inside its area: at the first step of a cascade from the
// top left (a title bar down and right per step) that no other frame shown
// starts at, no larger than the area, and moved back in where it would leave
// it.
void cascadeInArea(QMdiSubWindow *frame);
