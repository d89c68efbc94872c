// The windows of billing the main window and other folders open, handed to
// the shell's registry of openers by class name.
#pragma once

// Registers every billing window the main window offers, and the actions
// billing lends to windows of lower folders, once at start-up.
void registrarventanasfacturacion();
