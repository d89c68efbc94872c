// The stop-message box of the company data module: callers set its text and
// show it.
#pragma once

#include <QString>

class TStopDialog {
public:
    QString text;  // message shown by show()
    // Shows the text in an error box with an OK button, through the UI services.
    void show() const;
};
