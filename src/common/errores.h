// Exceptions shared by every folder: an error with a message for the user,
// and the silent abort that ends an action without a second message.
#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

// An error whose text is shown to the user as it stands (Spanish, UTF-8 in
// what()).
class NuvraError : public std::runtime_error {
public:
    explicit NuvraError(const QString &message, const QString &caption = QString());
    // The text for the user.
    QString message() const;
    // The caption of the box that shows it; empty: the program's name.
    QString caption() const { return m_caption; }

private:
    QString m_caption;  // box caption, may be empty
};

// Ends the current action without showing anything: raised after a message
// has already been shown, or when the user chose to stop. The application's
// event handler swallows it.
class AbortException : public std::exception {
public:
    const char *what() const noexcept override;
};
