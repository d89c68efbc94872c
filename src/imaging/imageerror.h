// The one exception type of the image layer: readers, writers and the scanner
// raise it with a message fit to show the user as it stands.
#pragma once

#include <QString>
#include <stdexcept>

class ImageError : public std::runtime_error {
public:
    explicit ImageError(const QString &message)
        : std::runtime_error(message.toStdString()), text(message) {}
    // The message in the user's language.
    QString message() const { return text; }

private:
    QString text;
};
