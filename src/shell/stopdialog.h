// The stop-message box of the company data module: callers set its text and
// show it.
#pragma once

#include <QString>

class TStopDialog {
public:
    QString text;  // message shown by show()
    // Shows the text in an error box with an OK button, through the UI
    // services. While a write transaction is open it throws NuvraError with
    // the text instead, to be shown once the transaction has ended.
    void show() const;
};
