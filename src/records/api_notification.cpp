/*
 * Reads one notification and derives its unread state from the read time, not from a flag. The
 * payload is handed on undecoded, but a text or list in its place is a fault.
 */
#include "records/api_notification.h"

using namespace Qt::Literals::StringLiterals;

QString ApiNotification::id() const { return requiredText("id"_L1); }
QString ApiNotification::kind() const { return text("kind"_L1); }
QJsonObject ApiNotification::payload() const { return strictObject("payload"_L1).value_or(QJsonObject()); }
std::optional<QDateTime> ApiNotification::createdAt() const { return time("created_at"_L1); }
std::optional<QDateTime> ApiNotification::readAt() const { return time("read_at"_L1); }
bool ApiNotification::unread() const { return !readAt(); }
