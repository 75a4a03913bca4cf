#include "request.h"

#include "reply.h"

#include <QJsonValue>

QByteArray Request::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

QString Request::bearer() const {
    const QByteArray value = header("authorization").trimmed();
    if (value.size() < 7 || value.left(7).compare("bearer ", Qt::CaseInsensitive) != 0) return {};
    return QString::fromLatin1(value.mid(7).trimmed());
}

QString Request::queryValue(const QString& key) const { return query.queryItemValue(key, QUrl::FullyDecoded); }

QString Request::text(const QString& key) const {
    const QJsonValue value = json.value(key);
    if (!value.isString()) {
        throw Refusal{400, QStringLiteral("invalid_request"),
                      QStringLiteral("The field \"%1\" must be text.").arg(key), false, {{"field", key}}};
    }
    return value.toString();
}

std::optional<QString> Request::optionalText(const QString& key) const {
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    return text(key);
}
