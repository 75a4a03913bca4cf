#pragma once

#include "models/saved_proxy.h"

#include <QList>
#include <QVariant>
#include <QWidget>

// "Turn on a proxy": one row per saved proxy and "Set up a proxy…". It closes with the
// picked proxy's id (pickedOf) or with setUpValue().
class ProxyPickSheet final : public QWidget {
    Q_OBJECT
public:
    ProxyPickSheet(const QList<SavedProxy>& proxies, QWidget* parent = nullptr);

    static QVariant setUpValue();
    static QVariant pickValue(const QString& savedProxyId);
    // The picked saved proxy's id; "" for anything else.
    static QString pickedOf(const QVariant& value);

private:
    void close(const QVariant& value);
};
