#pragma once

#include <QString>
#include <QStringList>

// A proxy protocol as a user reads it: "socks5" → "SOCKS5", "http" → "HTTP"; the service's word
// for any other, in capitals too, since protocols are names of that kind.
QString proxySchemeLabel(const QString& scheme);

// A proxy kept in the account's list, which phones use by reference.
struct SavedProxy {
    QString id;
    QString name;
    QString scheme;
    QString host;
    int port = 0;
    QString username;
    bool hasPassword = false;
    QString source = QStringLiteral("custom");   // "custom" or "purchased"
    QStringList deviceIds;                        // the phones that use it

    // Its name, else "host:port".
    QString label() const { return name.isEmpty() ? host + QLatin1Char(':') + QString::number(port) : name; }
    // The line under its label: the address when the label is its name, else only the protocol
    // as a user reads it ("SOCKS5"), since the label is the address then.
    QString detail() const;

    friend bool operator==(const SavedProxy&, const SavedProxy&) = default;
};
