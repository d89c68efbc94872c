// The windows of the letting records the main window's menus and toolbar
// open, handed to its registry of openers by class name.
#pragma once

#include <QString>

#include <functional>

// Calls anadir once for every browse window class of these records that the
// main window offers ("Tbrwcli", "Tbrwnacio", ...), with the routine that
// opens it as its menu item expects (through abrirbrowse). At start-up:
// registrarventanasregistros(WindowOpeners::add).
void registrarventanasregistros(
    const std::function<void(const QString &clase, std::function<void()> abrir)> &anadir);
