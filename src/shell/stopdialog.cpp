#include "stopdialog.h"

#include "common/errores.h"
#include "engine/database.h"
#include "forms/uiservices.h"

void TStopDialog::show() const
{
    // Inside a write transaction the box would hold every other program's
    // writes while it waits for the user: the message leaves as an error
    // instead, the transaction's guard rolls back, and whoever catches it
    // (at the latest the event loop) shows it then.
    if (engine::Database::writeTransactionOpen())
        throw NuvraError(text, QStringLiteral("Error"));
    uiServices().message(QStringLiteral("Error"), text, MessageIcon::Error, MessageButton::Ok,
                         MessageButton::Ok);
}
