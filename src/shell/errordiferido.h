// Errors raised while a write transaction held the data module's error
// events back, shown once the transaction is over.
#pragma once

#include <exception>

// Shows error as the data module would have: a record lock refused on a
// table of dm1 whose edit error event tells it (a lock refused inside a
// write transaction is raised without asking the event) is shown as that
// event shows it; anything else, or with no dm1, as the application shows
// an error. Call it after the transaction's guard has rolled back.
void mostrarerrordiferido(std::exception_ptr error);
