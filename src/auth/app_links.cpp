#include "auth/app_links.h"

#include "site.h"
#include "util/clock.h"
#include "util/detach.h"
#include "util/named_channel.h"
#include "util/shared_completion.h"

#include <QMetaMethod>
#include <QPointer>
#include <QStringList>
#include <QUrlQuery>

#include <memory>

namespace {

using InitialAnswer = SharedCompletion<std::optional<QUrl>>;

const QString scheme = QStringLiteral("rozorodive");

// Letters, digits, "_" and "-", then any number of "=". Checked by hand: a regular
// expression's "$" would also let a trailing line break through.
bool isPlain(const QString& text) {
    const auto word = [](char16_t c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
    };
    qsizetype i = 0;
    while (i < text.size() && word(text[i].unicode())) ++i;
    if (i == 0) return false;
    while (i < text.size() && text[i] == u'=') ++i;
    return i == text.size();
}

std::optional<QUrl> parseLink(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    QUrl uri(text, QUrl::StrictMode);
    if (!uri.isValid()) return std::nullopt;
    return uri;
}

QString textOf(const QVariant& value) { return value.typeId() == QMetaType::QString ? value.toString() : QString(); }

// Split before decoding, so that an escaped "/" stays inside its segment (and then fails the
// plain-value test).
QStringList pathSegments(const QUrl& uri) {
    QStringList segments;
    for (const QString& part : uri.path(QUrl::FullyEncoded).split(u'/', Qt::SkipEmptyParts)) {
        segments.append(QUrl::fromPercentEncoding(part.toUtf8()));
    }
    return segments;
}

// Decoded as a web form writes a query, which is how the phones view writes its address: a "+"
// is a blank ("%2B" a plus). QUrlQuery alone keeps the "+".
QMap<QString, QString> queryOf(const QUrl& uri) {
    QString encoded = uri.query(QUrl::FullyEncoded);
    encoded.replace(u'+', QLatin1String("%20"));
    QMap<QString, QString> query;
    for (const auto& [key, value] : QUrlQuery(encoded).queryItems(QUrl::FullyDecoded)) query.insert(key, value);
    return query;
}

// The web site's domain: its address's host without a leading "www.", which is accepted with
// and without that prefix.
bool isSiteHost(const QString& host) {
    QString domain = QUrl(Site::webBase()).host().toLower();
    if (domain.startsWith(QLatin1String("www."))) domain.remove(0, 4);
    const QString candidate = host.toLower();
    return !domain.isEmpty() && (candidate == domain || candidate == QLatin1String("www.") + domain);
}

bool hasUserInfo(const QUrl& uri) {
    return !uri.userInfo().isEmpty() || uri.authority(QUrl::FullyEncoded).contains(u'@');
}

QCoro::Task<ChannelReply> answered(ChannelReply reply) { co_return reply; }

QCoro::Task<> askInitial(std::shared_ptr<InitialAnswer> answer) {
    const QString channel = NamedChannels::links;
    const QString method = QStringLiteral("initialLink");
    const ChannelReply reply = co_await NamedChannels::callHost(channel, method);
    answer->complete(reply.ok() ? parseLink(textOf(reply.value)) : std::nullopt);
}

}  // namespace

AppLinks& AppLinks::instance() {
    static AppLinks links;
    return links;
}

AppLinks::AppLinks(QObject* parent) : QObject(parent) {}

void AppLinks::connectNotify(const QMetaMethod& signal) {
    if (signal == QMetaMethod::fromSignal(&AppLinks::link)) wire();
}

void AppLinks::wire() {
    if (wired_) return;
    wired_ = true;
    QPointer<AppLinks> self(this);
    NamedChannels::setAppHandler(NamedChannels::links, [self](const QString& method, const QVariant& arguments) {
        if (self && method == QLatin1String("onLink")) {
            if (const auto uri = parseLink(textOf(arguments))) emit self->link(*uri);
        }
        return answered(ChannelReply::of({}));
    });
}

// The platform may never answer; the program must start regardless.
QCoro::Task<std::optional<QUrl>> AppLinks::initial() {
    wire();
    auto answer = std::make_shared<InitialAnswer>();
    Clock::current().singleShot(initialWait, nullptr, [answer] { answer->complete(std::nullopt); });
    detach(askInitial(answer), QStringLiteral("links"));
    QFuture<std::optional<QUrl>> link = answer->future();
    co_return co_await link;
}

std::optional<AppLinkTarget> AppLinks::target(const QUrl& uri) {
    QStringList s;
    const QString linkScheme = uri.scheme().toLower();
    if (linkScheme == scheme) {
        s.append(uri.host().toLower());   // an empty host still counts as the first segment
    } else if (linkScheme != QLatin1String("https")) {
        return std::nullopt;
    }
    s += pathSegments(uri);

    const qsizetype n = s.size();
    const auto is = [&](qsizetype i, const char* word) { return s[i] == QLatin1String(word); };
    const auto id = [&](qsizetype i) { return isPlain(s[i]); };

    if (n == 2 && (is(0, "s") || is(0, "share")) && id(1)) return InviteLink{s[1]};
    if (n >= 2 && is(0, "open")) {
        if (n == 3 && is(1, "device") && id(2)) return DeviceLink{s[2]};
        if (n == 3 && is(1, "tickets") && id(2)) return TicketLink{s[2]};
        if (n == 2 && is(1, "wallet")) return WalletLink{};
        if (n == 2 && is(1, "notifications")) return NotificationsLink{};
        if (n == 2 && is(1, "support")) return SupportLink{};
        if (n == 4 && id(2) && (is(3, "accept") || is(3, "decline"))) {
            const bool accept = is(3, "accept");
            if (is(1, "shares")) return ShareActionLink{s[2], accept};
            if (is(1, "transfers")) return TransferActionLink{s[2], accept};
        }
        if (n == 3 && is(1, "signin") && id(2)) return SignInRequestLink{s[2]};
        return std::nullopt;
    }
    if (n == 2 && is(0, "devices") && id(1)) return PhoneLink{s[1]};
    static const QStringList sections{QStringLiteral("devices"), QStringLiteral("store"),   QStringLiteral("wallet"),
                                      QStringLiteral("learn"),   QStringLiteral("proxies"), QStringLiteral("account"),
                                      QStringLiteral("support")};
    if (n == 1 && sections.contains(s[0])) return SectionLink{s[0], queryOf(uri)};
    if (n == 1 && is(0, "settings")) return SettingsLink{QStringLiteral("profile")};
    if (n == 2 && is(0, "settings") && id(1)) return SettingsLink{s[1]};
    return std::nullopt;
}

std::optional<QString> AppLinks::signInRequestId(const QString& text) {
    const auto uri = parseLink(text.trimmed());
    if (!uri) return std::nullopt;
    const QString linkScheme = uri->scheme().toLower();
    if (linkScheme == QLatin1String("https")) {
        // Only the site itself: a port or user information could make a look-alike address.
        if (!isSiteHost(uri->host()) || uri->port() != -1 || hasUserInfo(*uri)) return std::nullopt;
    } else if (linkScheme != scheme) {
        return std::nullopt;
    }
    const auto found = target(*uri);
    if (!found) return std::nullopt;
    if (const auto* request = std::get_if<SignInRequestLink>(&*found)) return request->requestId;
    return std::nullopt;
}
