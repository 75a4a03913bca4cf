#pragma once

#include "models/support_attachment.h"
#include "models/support_choices.h"

#include <QDateTime>
#include <QString>

#include <optional>

// One message of a support conversation.
struct SupportMessage {
    QString id{};
    SupportAuthor author{};
    QString body{};
    std::optional<QDateTime> at{};   // local time
    std::optional<SupportAttachment> attachment{};

    // A copy whose attachment, when there is one, carries the bytes.
    SupportMessage withAttachmentBytes(std::optional<QByteArray> bytes) const;
};
