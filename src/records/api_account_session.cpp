#include "records/api_account_session.h"

using namespace Qt::Literals::StringLiterals;

QString ApiAccountSession::id() const { return requiredText("id"_L1); }
bool ApiAccountSession::current() const { return flag("current"_L1); }
std::optional<QDateTime> ApiAccountSession::createdAt() const { return time("created_at"_L1); }
std::optional<QDateTime> ApiAccountSession::lastSeenAt() const { return time("last_seen_at"_L1); }
QString ApiAccountSession::deviceLabel() const { return text("device_label"_L1); }
QString ApiAccountSession::client() const { return text("client"_L1); }
QString ApiAccountSession::os() const { return text("os"_L1); }
QString ApiAccountSession::ip() const { return text("ip"_L1); }
std::optional<qint64> ApiAccountSession::signIns() const { return optionalInteger("sign_ins"_L1); }

QString ApiAccountSession::device() const {
    const QJsonValue device = at("device"_L1);
    if (device.isString() && !device.toString().isEmpty()) return device.toString();
    const QString label = deviceLabel();
    return label.isEmpty() ? QStringLiteral("Unknown device") : label;
}

std::optional<QString> ApiAccountSession::uaPrefix() const {
    const QString label = deviceLabel();
    for (const auto name : {"Orvane Cloud"_L1, "RozorOdive"_L1}) {
        const QString prefix = name + u'/';
        if (label.startsWith(prefix)) return prefix;
    }
    return std::nullopt;
}

bool ApiAccountSession::isRozorOdiveApp() const { return uaPrefix().has_value(); }

QStringList ApiAccountSession::uaParts() const {
    if (!isRozorOdiveApp()) return {};
    const QString label = deviceLabel();
    const qsizetype open = label.indexOf(u'(');
    const qsizetype close = label.lastIndexOf(u')');
    if (open < 0 || close < open) return {};
    QStringList parts;
    for (const QStringView piece : QStringView(label).mid(open + 1, close - open - 1).split(u';')) {
        const QStringView trimmed = piece.trimmed();
        if (!trimmed.isEmpty()) parts.append(trimmed.toString());
    }
    return parts;
}

QString ApiAccountSession::osVersion() const {
    const QStringList parts = uaParts();
    return parts.isEmpty() ? os() : parts.first();
}

QString ApiAccountSession::model() const {
    const QStringList parts = uaParts();
    if (parts.size() < 2 || parts[1].startsWith("SDK "_L1)) return {};
    return parts[1];
}

QString ApiAccountSession::title() const {
    const QString name = model();
    return name.isEmpty() ? device() : name;
}

QString ApiAccountSession::detail() const {
    const QString separator = QStringLiteral(" · ");
    if (isRozorOdiveApp()) {
        const QString app = QStringLiteral("Orvane Cloud app");
        const QString version = osVersion();
        return version.isEmpty() ? app : app + separator + version;
    }
    const QString client = this->client();
    const QString os = this->os();
    if (!client.isEmpty() && !os.isEmpty()) return client + separator + os;
    return client.isEmpty() ? os : client;
}
