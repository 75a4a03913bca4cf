#pragma once

#include "models/support_choices.h"

#include <QDateTime>
#include <QString>

#include <optional>

// A support conversation as the support screens list it.
struct SupportTicket {
    QString id{};
    QString number{};    // "#42", or "" when the service gives none
    QString subject{};
    SupportStatus status{};
    SupportCategory category{};
    std::optional<QString> deviceId{};    // the phone it concerns
    std::optional<QString> invoiceId{};   // the invoice it concerns
    std::optional<QDateTime> createdAt{};   // local time
    std::optional<QDateTime> updatedAt{};   // local time
    bool unread = false;   // replies the user has not seen
    std::optional<int> csatScore{};

    QString title() const;   // "#42 · Subject", or the subject alone
    QString line() const;    // "Open · 3h ago", or the status alone without times
};
