// The windows of reports and tools the main window opens, handed to the
// shell's registry of openers by class name.
#pragma once

// Registers every report and tool window the main window offers, once at
// start-up.
void registrarventanasinformes();
