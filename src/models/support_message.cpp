/*
 * Fills in an attachment's bytes on a copy; without an attachment the bytes are dropped.
 */
#include "models/support_message.h"

SupportMessage SupportMessage::withAttachmentBytes(std::optional<QByteArray> bytes) const {
    SupportMessage copy = *this;
    if (copy.attachment) copy.attachment = copy.attachment->withBytes(std::move(bytes));
    return copy;
}
