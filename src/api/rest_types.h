#pragma once

#include "records/api_proxy_device_apply.h"
#include "records/api_saved_proxy.h"
#include "records/api_wallet_entry.h"
#include "records/page.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The arguments that REST operations take as a whole and the pairs some of them give.

// A phone to buy, as the checkout prepared it.
struct NewDevice {
    QString plan;
    QString region;
    QString androidVersion;
    QString term;
    QString name;
    QString coupon;   // sent only when not empty
};

// What a phone's stream settings change to.
struct DeviceStreamChange {
    bool clear = false;                 // back to automatic quality, whatever `quality` says
    std::optional<QString> quality{};   // a StreamQualityChoice's wire name
    std::optional<int> width{};         // the resolution is sent only with both sides
    std::optional<int> height{};
};

// A proxy typed in for one phone.
struct DeviceProxySettings {
    QString scheme;
    QString host;
    int port = 0;
    std::optional<QString> username{};   // sent as null when there is none
    std::optional<QString> password{};
    QStringList bypass{};
};

// A proxy kept on the account.
struct SavedProxyFields {
    QString name;
    QString scheme;
    QString host;
    int port = 0;
    std::optional<QString> username{};
    std::optional<QString> password{};
};

// A saved proxy after a change, with how the change went on the phones that use it.
struct SavedProxyUpdate {
    ApiSavedProxy proxy;
    QList<ApiProxyDeviceApply> devices;
};

// Whom a phone is shared with or handed to: an account number wins over an e-mail address.
struct Recipient {
    std::optional<qint64> accountNumber{};
    QString email{};
};

// When a share ends: at a given time, else after a number of days (none: the service decides).
struct ShareEnd {
    std::optional<QDateTime> endTime{};
    std::optional<int> days{};
};

// The first page of wallet activity.
struct WalletActivity {
    QList<ApiWalletEntry> entries;
    std::optional<QString> next;   // the cursor of a further page; none when there is none
};
