#pragma once

#include <QMap>
#include <QString>

#include <variant>

// What a link opens. Every id and token in a target is a plain value: letters, digits, "_"
// and "-", then any number of "=".

struct InviteLink {   // a share invitation
    QString token;
    bool operator==(const InviteLink&) const = default;
};
struct DeviceLink {   // a phone named by a notification
    QString deviceId;
    bool operator==(const DeviceLink&) const = default;
};
struct TicketLink {
    QString ticketId;
    bool operator==(const TicketLink&) const = default;
};
struct WalletLink {
    bool operator==(const WalletLink&) const = default;
};
struct NotificationsLink {
    bool operator==(const NotificationsLink&) const = default;
};
struct SupportLink {
    bool operator==(const SupportLink&) const = default;
};
struct ShareActionLink {   // accept or decline a share offered to this account
    QString shareId;
    bool accept = false;
    bool operator==(const ShareActionLink&) const = default;
};
struct TransferActionLink {   // accept or decline an ownership transfer
    QString transferId;
    bool accept = false;
    bool operator==(const TransferActionLink&) const = default;
};
struct SignInRequestLink {   // a sign-in by approval to approve on this device
    QString requestId;
    bool operator==(const SignInRequestLink&) const = default;
};
struct PhoneLink {   // a phone's page
    QString deviceId;
    bool operator==(const PhoneLink&) const = default;
};
struct SectionLink {   // a section of the app with the link's query parameters
    QString section;
    QMap<QString, QString> query;
    bool operator==(const SectionLink&) const = default;
};
struct SettingsLink {   // a page of the settings
    QString section;
    bool operator==(const SettingsLink&) const = default;
};

using AppLinkTarget = std::variant<InviteLink, DeviceLink, TicketLink, WalletLink, NotificationsLink, SupportLink,
                                   ShareActionLink, TransferActionLink, SignInRequestLink, PhoneLink, SectionLink,
                                   SettingsLink>;
