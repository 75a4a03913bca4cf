/*
 * Reads a ticket's fields from its JSON. Most accessors name a key and sometimes a default, while
 * number() and csatScore() look at the raw value first because each accepts both a number and a
 * text.
 */
#include "records/api_ticket.h"

#include "util/saturating.h"

using namespace Qt::Literals::StringLiterals;

QString ApiTicket::id() const { return text("id"_L1); }

QString ApiTicket::number() const {
    const QJsonValue value = at("number"_L1);
    QString number;
    // A number is cut to a whole one, so 42 and 42.9 both become "42" here and "#42" below. Any
    // other kind leaves the text empty.
    if (value.isDouble()) number = QString::number(wire::integer(value));
    else if (value.isString()) number = value.toString().trimmed();
    // The mark is added once: "#42" stays as it is, and an empty number does not become a lone
    // "#".
    if (number.isEmpty() || number.startsWith(u'#')) return number;
    return u'#' + number;
}

QString ApiTicket::subject() const { return text("subject"_L1); }
QString ApiTicket::status() const { return text("status"_L1, QStringLiteral("open")); }
QString ApiTicket::category() const { return text("category"_L1); }
QString ApiTicket::severity() const { return text("severity"_L1); }
std::optional<QString> ApiTicket::deviceId() const { return optionalText("device_id"_L1); }
std::optional<QString> ApiTicket::invoiceId() const { return optionalText("invoice_id"_L1); }
bool ApiTicket::unread() const { return flag("unread"_L1); }
std::optional<QDateTime> ApiTicket::createdAt() const { return time("created_at"_L1); }
std::optional<QDateTime> ApiTicket::updatedAt() const { return time("updated_at"_L1); }

std::optional<int> ApiTicket::csatScore() const {
    const QJsonValue value = at("csat_score"_L1);
    if (value.isDouble()) return saturating::toInt(wire::integer(value));
    if (!value.isString()) return std::nullopt;
    bool ok = false;
    // Text must be a whole number: "4" gives 4 but "4.5" gives none, although the JSON number 4.5
    // is cut to 4 above.
    const int score = value.toString().toInt(&ok);
    return ok ? std::optional<int>(score) : std::nullopt;
}
