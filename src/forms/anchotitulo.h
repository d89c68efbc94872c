// The width a window needs for its caption to show whole in the title bar.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QWidget>

// The caption's width in the window's font, bold as title bars write it,
// with room for the frame's icon and buttons.
inline int anchotitulo(const QWidget &ventana, const QString &caption)
{
    QFont letra = ventana.font();
    letra.setBold(true);
    return QFontMetrics(letra).horizontalAdvance(caption) + 140;
}
