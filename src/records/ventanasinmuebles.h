// The openers of the property windows the main window offers: the property
// browse and the postal-code search.
#pragma once

// Registers "Tbrwvivien" (the browse, through its right "V") and
// "Testafetadlg" (the search, modally) with the shell's window openers.
void registrarventanasinmuebles();
