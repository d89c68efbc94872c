#include "tabulacion.h"

#include <QWidget>

bool precedeentab(const QWidget *control, const QString &name)
{
    if (!control)
        return false;
    const QWidget *form = control->window();
    // The focus chain of a window is a ring that starts at the window itself.
    for (const QWidget *w = form->nextInFocusChain(); w && w != form; w = w->nextInFocusChain()) {
        if (w == control)
            return false;
        if (w->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
