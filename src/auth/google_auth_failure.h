#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The one failure of a Google sign-in in the browser: `message` is ready to show; `cause` says
// what went wrong for the log and crash reports, and never holds a code or token.
class GoogleAuthFailure : public std::exception {
public:
    explicit GoogleAuthFailure(QString message, QString cause = {})
        : message_(std::move(message)), cause_(std::move(cause)), what_(toString().toUtf8()) {}

    const QString& message() const { return message_; }
    const QString& cause() const { return cause_; }
    QString toString() const { return QStringLiteral("GoogleAuthFailure: ") + message_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString message_;
    QString cause_;
    QByteArray what_;
};
