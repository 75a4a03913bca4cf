/*
 * Reads an attached file's id, address, name, kind and size from its JSON.
 */
#include "records/api_ticket_attachment.h"

using namespace Qt::Literals::StringLiterals;

QString ApiTicketAttachment::id() const { return text("id"_L1); }
// An "href" is used only when "url" is absent or null; an empty "url" is still chosen.
QString ApiTicketAttachment::url() const { return text(firstPresent({"url"_L1, "href"_L1})); }

std::optional<QString> ApiTicketAttachment::filename() const {
    auto name = optionalText("filename"_L1);
    // Trimming serves the test only, so a name such as " a.png " is returned with its blanks.
    if (name && name->trimmed().isEmpty()) return std::nullopt;
    return name;
}

QString ApiTicketAttachment::contentType() const { return text("content_type"_L1, QStringLiteral("image/png")); }
qint64 ApiTicketAttachment::sizeBytes() const { return integer("size_bytes"_L1); }
