// Visual styles of a tabbed pager (a QTabWidget): ten distinct looks of
// its tabs and page background, chosen by name.
#pragma once

#include <QString>

class QTabWidget;

enum class PagerStyle {
    Office2007Luna,
    Office2007Obsidian,
    Office2003Blue,
    Office2003Olive,
    Office2003Silver,
    WindowsXP,
    Office2007Silver,
    Office2003Classic,
    WindowsVista,
    Windows7,
};

// Gives pager the look of style; the style applied is kept in the pager's
// property "pagerStyle" (an int of PagerStyle).
void applyPagerStyle(QTabWidget *pager, PagerStyle style);
// The style last applied to pager, or fallback when none was.
PagerStyle pagerStyle(const QTabWidget *pager, PagerStyle fallback = PagerStyle::Office2007Silver);
