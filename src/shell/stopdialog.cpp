#include "stopdialog.h"

#include "forms/uiservices.h"

void TStopDialog::show() const
{
    uiServices().message(QStringLiteral("Error"), text, MessageIcon::Error, MessageButton::Ok,
                         MessageButton::Ok);
}
