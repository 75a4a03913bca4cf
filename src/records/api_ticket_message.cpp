#include "records/api_ticket_message.h"

using namespace Qt::Literals::StringLiterals;

namespace {

bool isNonEmptyText(const QJsonValue& value) { return value.isString() && !value.toString().isEmpty(); }

// An attachment object names a file by its id or its address; a value of another kind names
// nothing here, and the attachment's own accessor reports it when it is read.
std::optional<ApiTicketAttachment> ifItNamesAFile(const QJsonObject& o) {
    const QJsonValue url = o.value(wire::firstPresent(o, {"url"_L1, "href"_L1}));
    if (isNonEmptyText(o.value("id"_L1)) || isNonEmptyText(url)) return ApiTicketAttachment(o);
    return std::nullopt;
}

}  // namespace

QString ApiTicketMessage::id() const { return text("id"_L1); }
QString ApiTicketMessage::author() const { return text("author"_L1, QStringLiteral("user")); }
QString ApiTicketMessage::body() const { return text("body"_L1); }
std::optional<QDateTime> ApiTicketMessage::createdAt() const { return time("created_at"_L1); }

std::optional<ApiTicketAttachment> ApiTicketMessage::attachment() const {
    if (const auto single = objectIfPresent("attachment"_L1)) return ifItNamesAFile(*single);
    const QJsonArray list = at("attachments"_L1).toArray();   // empty unless a list
    if (!list.isEmpty() && list.first().isObject()) return ifItNamesAFile(list.first().toObject());
    const QJsonValue id = at("attachment_id"_L1);
    const QJsonValue url = at("attachment_url"_L1);
    if (!isNonEmptyText(id) && !isNonEmptyText(url)) return std::nullopt;
    // Inserting an absent value leaves the key out, so the attachment reads its default.
    QJsonObject made;
    made.insert("id"_L1, id);
    made.insert("url"_L1, url);
    made.insert("content_type"_L1, at("content_type"_L1));
    made.insert("size_bytes"_L1, at("size_bytes"_L1));
    return ApiTicketAttachment(std::move(made));
}
