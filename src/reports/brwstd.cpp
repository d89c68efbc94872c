/*
 * Esc closes the browse window; every other key goes on to the shell's handling.
 */
#include "brwstd.h"

#include <QKeyEvent>

Tbrwstd::Tbrwstd(QWidget *parent) : Twndbrowers(parent)
{
}

Tbrwstd::~Tbrwstd() = default;

void Tbrwstd::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    Twndbrowers::keyPressEvent(event);
}
