/*
 * Builds a Qt style sheet for a QTabWidget from one of ten colour sets. It records the chosen set
 * in a dynamic property, so pagerStyle can read it back later. look maps the enum to five colours,
 * and applyPagerStyle substitutes them into one sheet covering the pane, the tabs and the selected
 * tab.
 */
#include "pagerstyle.h"

#include <QTabWidget>

namespace {

// Five colour strings per style, in the same order as %1 to %5 in the sheet built by
// applyPagerStyle.
struct Look {
    const char *tab;        // unselected tab
    const char *selected;   // selected tab and page
    const char *border;
    const char *text;
    const char *selectedText;
};

Look look(PagerStyle style)
{
    switch (style) {
    case PagerStyle::Office2007Luna: return {"#d5e3f6", "#eef4fc", "#8db2e3", "#15428b", "#15428b"};
    case PagerStyle::Office2007Obsidian: return {"#5b5b5b", "#dfe2e6", "#3d3d3d", "#ffffff", "#202020"};
    case PagerStyle::Office2003Blue: return {"#a8c8f4", "#e3efff", "#3b619c", "#0a246a", "#0a246a"};
    case PagerStyle::Office2003Olive: return {"#c8d5a1", "#f2f5e4", "#768b4b", "#3a4a16", "#3a4a16"};
    case PagerStyle::Office2003Silver: return {"#c6c5d7", "#f0f0f5", "#7c7c94", "#2d2d44", "#2d2d44"};
    case PagerStyle::WindowsXP: return {"#ece9d8", "#fcfcfe", "#919b9c", "#000000", "#000000"};
    case PagerStyle::Office2007Silver: return {"#dde1e6", "#f7f8f9", "#a5acb5", "#3b3b3b", "#3b3b3b"};
    case PagerStyle::Office2003Classic: return {"#d4d0c8", "#ffffff", "#808080", "#000000", "#000000"};
    case PagerStyle::WindowsVista: return {"#e3ecf7", "#ffffff", "#898c95", "#1e395b", "#000000"};
    case PagerStyle::Windows7: return {"#f0f0f0", "#ffffff", "#b9d1ea", "#1e1e1e", "#0b3d91"};
    }
    // Reached only for an int cast outside the enum. It repeats the Office2007Silver colours,
    // which are also pagerStyle's default.
    return {"#dde1e6", "#f7f8f9", "#a5acb5", "#3b3b3b", "#3b3b3b"};
}

} // namespace

void applyPagerStyle(QTabWidget *pager, PagerStyle style)
{
    const Look l = look(style);
    // The pane's top of -1px and the selected tab's bottom border drawn in the page colour join
    // the selected tab to its page.
    const QString sheet = QStringLiteral(
        "QTabWidget::pane { border: 1px solid %3; background: %2; top: -1px; }"
        "QTabBar::tab { background: %1; color: %4; border: 1px solid %3; padding: 4px 12px;"
        " border-top-left-radius: 3px; border-top-right-radius: 3px; margin-right: 1px; }"
        "QTabBar::tab:selected { background: %2; color: %5; border-bottom-color: %2; }")
        .arg(QLatin1String(l.tab), QLatin1String(l.selected), QLatin1String(l.border),
             QLatin1String(l.text), QLatin1String(l.selectedText));
    // Replaces any style sheet the pager had before.
    pager->setStyleSheet(sheet);
    pager->setProperty("pagerStyle", int(style));
}

PagerStyle pagerStyle(const QTabWidget *pager, PagerStyle fallback)
{
    const QVariant v = pager->property("pagerStyle");
    // A pager never styled has no such property, so the invalid QVariant gives the fallback.
    return v.isValid() ? PagerStyle(v.toInt()) : fallback;
}
