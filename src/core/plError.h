#pragma once
// The error model: every failure the program raises itself is a
// PurselogError (or a subclass naming its area) carrying a message fit for
// the user. Command handlers let it reach showException (plGlobals.h), which
// puts errorMessage() in the error box; nothing is swallowed.

#include <QString>

#include <exception>
#include <stdexcept>

class PurselogError : public std::runtime_error
{
public:
    explicit PurselogError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    { }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The text for the user of any exception: ours give their message, the
// others what() as UTF-8.
QString errorMessage(const std::exception &e);
