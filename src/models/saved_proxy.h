#pragma once

#include <QString>
#include <QStringList>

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

    friend bool operator==(const SavedProxy&, const SavedProxy&) = default;
};
