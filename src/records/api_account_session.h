#pragma once

#include "records/api_record.h"

// One signed-in session of the account: a device or browser holding its tokens. The app's
// own sessions are told by their user agent, which carries the OS version and the machine's
// name in brackets.
class ApiAccountSession : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    QString id() const;
    bool current() const;   // this client's session
    std::optional<QDateTime> createdAt() const;
    std::optional<QDateTime> lastSeenAt() const;
    QString deviceLabel() const;   // the user agent it signed in with
    QString client() const;
    QString os() const;
    QString ip() const;
    std::optional<qint64> signIns() const;

    QString device() const;       // "device", else the label, else "Unknown device"
    bool isRozorOdiveApp() const;
    QString osVersion() const;    // the first bracketed part, else os()
    QString model() const;        // the second bracketed part unless it is an SDK level
    QString title() const;        // model(), else device()
    QString detail() const;       // "Orvane Cloud app · Windows 11", or client and os

private:
    std::optional<QString> uaPrefix() const;
    QStringList uaParts() const;
};
