// The keyboard lock lights through the X keyboard extension. Kept apart:
// Xlib's macros (KeyPress, None, Status...) clash with Qt's names.
#include "indicadoresteclado.h"

#include <QGuiApplication>
#include <qguiapplication_platform.h>

#include <X11/XKBlib.h>

std::optional<EstadoBloqueo> estadobloqueox11()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return std::nullopt;
    auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    Display *display = x11 ? x11->display() : nullptr;
    if (!display)
        return std::nullopt;
    int opcode = 0, evento = 0, error = 0, mayor = XkbMajorVersion, menor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &evento, &error, &mayor, &menor))
        return std::nullopt;

    // The lights by name; the usual first two lights when the keymap does
    // not name them.
    unsigned int luces = 0;
    if (XkbGetIndicatorState(display, XkbUseCoreKbd, &luces) != Success)
        return std::nullopt;
    const auto luz = [&](const char *nombre, unsigned int porDefecto) {
        Bool encendida = False;
        const Atom atomo = XInternAtom(display, nombre, True);
        if (atomo != 0 && XkbGetNamedIndicator(display, atomo, nullptr, &encendida, nullptr, nullptr))
            return encendida != False;
        return (luces & porDefecto) != 0;
    };
    EstadoBloqueo estado;
    estado.mayusculas = luz("Caps Lock", 1u);
    estado.numerico = luz("Num Lock", 2u);
    return estado;
}
