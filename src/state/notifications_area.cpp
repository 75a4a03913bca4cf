#include "state/notifications_area.h"

#include "api/rozorodive_api.h"
#include "models/shared_from.h"
#include "platform/push_tray.h"
#include "records/api_notification.h"
#include "records/notification_page.h"
#include "records/wire_rules.h"
#include "state/accounts_area.h"
#include "state/app_state.h"
#include "state/files_area.h"
#include "state/phones_area.h"
#include "state/previews_area.h"
#include "state/sharing_area.h"
#include "util/clock.h"
#include "util/detach.h"
#include "util/fmt.h"

#include <QDebug>
#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int maxRememberedPushes = 8;
constexpr qint64 noticeMinuteMs = 60'000;
constexpr qint64 noticeHourMs = 60 * noticeMinuteMs;
constexpr qint64 noticeDayMs = 24 * noticeHourMs;
// Amounts beyond this many cents are no real payment; clamping keeps the conversion defined.
constexpr double maxNoticeCents = 1e15;

const QString notificationsArea = u"notifications"_s;

// A payload value as text: texts as they are, numbers in their shortest form, else empty.
QString noticeText(const QJsonObject& payload, QLatin1StringView key) {
    const QJsonValue value = payload.value(key);
    if (value.isString()) return value.toString();
    if (value.isDouble()) return wire::textForm(value);
    return {};
}

std::optional<QString> noticeIdIn(const QJsonValue& value) {
    if (wire::isAbsent(value)) return std::nullopt;
    const QString text = wire::textForm(value);
    if (text.isEmpty()) return std::nullopt;
    return text;
}

std::optional<QString> noticeNonEmpty(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    return text;
}

QString noticeAge(qint64 ageMs) {
    if (ageMs < noticeMinuteMs) return u"just now"_s;
    if (ageMs < noticeHourMs) return QString::number(ageMs / noticeMinuteMs) + u" min ago"_s;
    if (ageMs < noticeDayMs) return QString::number(ageMs / noticeHourMs) + u" h ago"_s;
    const qint64 days = ageMs / noticeDayMs;
    if (days <= 6) return QString::number(days) + u" d ago"_s;
    return QString::number(days / 7) + u" w ago"_s;
}

QString noticeGroup(qint64 ageMs) {
    if (ageMs < noticeDayMs) return u"TODAY"_s;
    if (ageMs < 7 * noticeDayMs) return u"THIS WEEK"_s;
    return u"EARLIER"_s;
}

std::optional<QString> noticeMoney(const QJsonValue& amount, const QJsonValue& currency) {
    qint64 cents = 0;
    if (amount.isDouble()) {
        const double value = amount.toDouble();
        if (!std::isfinite(value)) return std::nullopt;
        cents = qint64(std::clamp(std::round(value), -maxNoticeCents, maxNoticeCents));
    } else if (amount.isString()) {
        bool ok = false;
        cents = amount.toString().toLongLong(&ok);
        if (!ok) return std::nullopt;
        cents = std::clamp(cents, -qint64(maxNoticeCents), qint64(maxNoticeCents));
    } else {
        return std::nullopt;
    }
    const QString code = currency.isString() && !currency.toString().isEmpty() ? currency.toString().toUpper() : u"USD"_s;
    if (code == u"USD") return Fmt::price(double(cents) / 100);
    const qint64 whole = std::abs(cents);
    return QStringLiteral("%1%2.%3 %4")
        .arg(cents < 0 ? u"-"_s : QString())
        .arg(whole / 100)
        .arg(whole % 100, 2, 10, QLatin1Char('0'))
        .arg(code);
}

QString noticeTitleFor(const QString& kind) {
    static const QHash<QString, QString> titles{
        {u"device.ready"_s, u"Your cloud phone is ready"_s},
        {u"device.expiring"_s, u"Renewal coming up"_s},
        {u"device.expired"_s, u"A device has expired"_s},
        {u"payment.failed"_s, u"Payment failed"_s},
        {u"payment.action_required"_s, u"Payment needs attention"_s},
        {u"subscription.renewed"_s, u"Subscription renewed"_s},
        {u"subscription.upgraded"_s, u"Plan upgraded"_s},
        {u"storage.low"_s, u"Storage is running low"_s},
        {u"device.provision_failed"_s, u"Setup failed, payment refunded"_s},
        {u"device.workflow_failed"_s, u"Something went wrong on your device"_s},
        {u"root.changed"_s, u"Root access changed"_s},
        {u"root.unavailable"_s, u"Root could not be turned on"_s},
        {u"data.purged"_s, u"Device data removed"_s},
        {u"invoice.paid"_s, u"Payment received"_s},
        {u"invoice.refunded"_s, u"Refund issued"_s},
        {u"wallet.refunded"_s, u"Balance adjusted after a refund"_s},
        {u"wallet.owing"_s, u"Your balance is not paid"_s},
        {u"wallet.owing_suspended"_s, u"Phones stopped: balance not paid"_s},
        {u"wallet.owing_cleared"_s, u"Balance paid"_s},
        {u"share.received"_s, u"A phone was shared with you"_s},
        {u"share.accepted"_s, u"Your invite was accepted"_s},
        {u"share.declined"_s, u"Your invite was declined"_s},
        {u"share.left"_s, u"Someone left your phone"_s},
        {u"share.revoked"_s, u"A shared phone was taken back"_s},
        {u"share.expiring"_s, u"Shared access ends soon"_s},
        {u"share.expired"_s, u"Shared access has ended"_s},
        {u"device.transfer.accepted"_s, u"Your transfer was accepted"_s},
        {u"device.transfer.declined"_s, u"Your transfer was declined"_s},
        {u"device.transfer.expired"_s, u"Your transfer offer expired"_s},
        {u"device.transfer.cancelled"_s, u"A transfer offer was called off"_s},
        {u"security.passkey_added"_s, u"A passkey was added"_s},
        {u"security.passkey_removed"_s, u"A passkey was removed"_s},
        {u"ticket.replied"_s, u"Support replied"_s},
        {u"ticket.solved"_s, u"Your conversation was solved"_s},
    };
    return titles.value(kind, u"Orvane Cloud"_s);
}

NotificationKind noticeTone(const QString& kind) {
    static const QHash<QString, NotificationKind> tones = [] {
        QHash<QString, NotificationKind> out;
        for (const char* k : {"device.ready", "share.received", "share.accepted"}) out.insert(QLatin1String(k), NotificationKind::deviceReady);
        for (const char* k : {"device.expired", "payment.failed", "wallet.owing", "wallet.owing_suspended", "data.purged",
                              "device.provision_failed", "device.workflow_failed"})
            out.insert(QLatin1String(k), NotificationKind::critical);
        for (const char* k : {"device.expiring", "storage.low", "root.unavailable", "wallet.refunded", "payment.action_required",
                              "security.passkey_added", "security.passkey_removed", "share.revoked", "share.expired",
                              "share.expiring"})
            out.insert(QLatin1String(k), NotificationKind::caution);
        for (const char* k : {"subscription.renewed", "subscription.upgraded", "invoice.paid", "invoice.refunded",
                              "wallet.owing_cleared", "ticket.replied", "ticket.solved"})
            out.insert(QLatin1String(k), NotificationKind::info);
        return out;
    }();
    return tones.value(kind, NotificationKind::appEvent);
}

struct Worded {
    QString title;
    NotificationTarget target = NotificationTarget::device;
};

// The client's own wording by kind; kinds it does not word keep the service's title.
Worded noticeWording(const QString& kind, const QJsonObject& payload, const QString& serverTitle) {
    using T = NotificationTarget;
    const auto text = [&](const char* key) { return noticeText(payload, QLatin1StringView(key)); };
    const auto orDefault = [](const QString& value, const QString& fallback) { return value.isEmpty() ? fallback : value; };
    const QString name = text("device_name");
    const std::optional<QString> amount = noticeMoney(payload.value("amount_cents"_L1), payload.value("currency"_L1));
    const QString someone = orDefault(text("email"), u"Someone"_s);
    const QString owner = shareOwnerName(text("owner_email"));

    if (kind == u"device.provision_failed") {
        const QString phone = orDefault(name, u"your cloud phone"_s);
        if (wire::isTrue(payload, "removed"_L1)) return {u"We couldn't set up "_s + phone, T::store};
        return {u"Setup failed for "_s + phone, T::device};
    }
    if (kind == u"root.unavailable") return {u"Root could not be turned on for "_s + orDefault(name, u"your new phone"_s), T::root};
    if (kind == u"invoice.paid") {
        QString title = amount ? u"Payment received: "_s + *amount : u"Payment received"_s;
        if (const QString description = text("description"); !description.isEmpty()) title += u" · "_s + description;
        return {title, T::billing};
    }
    if (kind == u"wallet.refunded")
        return {amount ? u"Balance reduced by "_s + *amount : u"Balance adjusted after a refund"_s, T::billing};
    if (kind == u"wallet.owing") return {amount ? *amount + u" not paid on your balance"_s : u"Your balance is not paid"_s, T::billing};
    if (kind == u"wallet.owing_suspended") return {u"Phones stopped: balance not paid"_s, T::billing};
    if (kind == u"wallet.owing_cleared") return {u"Balance paid"_s, T::billing};
    if (kind == u"invoice.refunded") return {amount ? u"Refund issued: "_s + *amount : u"Refund issued"_s, T::billing};
    if (kind == u"share.received") return {owner + u" shared "_s + orDefault(name, u"a phone"_s) + u" with you"_s, T::devices};
    if (kind == u"share.accepted") return {someone + u" accepted your invite"_s, T::sharing};
    if (kind == u"share.declined") return {someone + u" declined your invite"_s, T::sharing};
    if (kind == u"share.left") return {someone + u" left "_s + orDefault(name, u"your phone"_s), T::sharing};
    if (kind == u"share.revoked") return {owner + u" stopped sharing "_s + orDefault(name, u"a phone"_s), T::devices};
    if (kind == u"share.expiring" || kind == u"share.expired") {
        const QString phone = orDefault(name, u"a shared phone"_s);
        const QString end = kind == u"share.expiring" ? u" ends soon"_s : u" has ended"_s;
        const QJsonValue email = payload.value("email"_L1);
        if (wire::isTrue(payload, "from_transfer"_L1) && email.isString() && !email.toString().isEmpty())
            return {u"The previous owner's access to "_s + phone + end, T::sharing};
        return {u"Your access to "_s + phone + end, T::devices};
    }
    const QString transferOf = u"Your transfer of "_s + orDefault(name, u"your phone"_s);
    if (kind == u"device.transfer.accepted") return {transferOf + u" was accepted"_s, T::devices};
    if (kind == u"device.transfer.declined") return {transferOf + u" was declined"_s, T::device};
    if (kind == u"device.transfer.expired") return {transferOf + u" expired"_s, T::device};
    if (kind == u"ticket.replied") {
        const QString subject = text("subject");
        return {subject.isEmpty() ? u"Support replied"_s : u"Support replied: "_s + subject, T::support};
    }
    if (kind == u"ticket.solved") {
        const QString subject = text("subject");
        return {subject.isEmpty() ? u"Your conversation was solved"_s : u"Solved: "_s + subject, T::support};
    }
    if (kind == u"payment.failed") return {serverTitle, T::billing};
    if (kind == u"security.passkey_added") return {u"A passkey was added"_s, T::device};
    if (kind == u"security.passkey_removed") return {u"A passkey was removed"_s, T::device};
    return {serverTitle, T::device};
}

// The first id a notification carries, in the order a push names its reference.
std::optional<QString> noticeReference(const AppNotification& n) {
    if (n.transferId) return n.transferId;
    if (n.shareId) return n.shareId;
    if (n.ticketId) return n.ticketId;
    return n.deviceId;
}

QCoro::Task<> sendMarkRead(RozorOdiveApi& api, bool all, QStringList ids, bool logFailure) {
    try {
        co_await api.markNotificationsRead(all, std::move(ids));
    } catch (const ApiException&) {
        if (logFailure) {
            qInfo().noquote() << u"notifications: not marked read (%1)"_s.arg(describeException(std::current_exception()));
        }
    }
}

// A reload asked for by an event never fails it; the load obeys the session epoch itself.
QCoro::Task<> notificationReloadRefusalDropped(QCoro::Task<> load) {
    try {
        co_await std::move(load);
    } catch (const ApiException&) {
    }
}

AppNotification localNoticeOf(const QString& title, const QString& deviceId) {
    return AppNotification{.target = NotificationTarget::device,
                           .title = title,
                           .timeLabel = u"just now"_s,
                           .kind = NotificationKind::appEvent,
                           .groupLabel = u"TODAY"_s,
                           .unread = true,
                           .deviceId = deviceId};
}

}  // namespace

NotificationsArea::NotificationsArea(AppState& state) : state_(state), tray_(std::make_unique<PushTray>()) {
    // The state owns this area: as the context it ends these connections no later than the area.
    QObject::connect(&state, &AppState::notificationsReloadWanted, &state,
                     [this] { detach(notificationReloadRefusalDropped(loadNotifications()), notificationsArea); });
    QObject::connect(&state, &AppState::readElsewhereWanted, &state,
                     [this](const QJsonObject& frame) { readElsewhere(frame); });
    PhonesArea& phones = state.phones();
    QObject::connect(&phones, &PhonesArea::renewalSettled, &state, [this](const QString& id) { resolveRenewal(id); });
    QObject::connect(&phones, &PhonesArea::offerSettled, &state,
                     [this](const std::optional<QString>& deviceId, const std::optional<QString>& transferId) {
                         if (deviceId || transferId) resolveNotifications(SharingArea::transferOfferTest(deviceId, transferId));
                     });
    QObject::connect(&phones, &PhonesArea::invitationSettled, &state,
                     [this](const std::optional<QString>& deviceId, const std::optional<QString>& shareId) {
                         if (deviceId || shareId) resolveNotifications(SharingArea::invitationTest(deviceId, shareId));
                     });
    QObject::connect(&state.previews(), &PreviewsArea::screenshotSaved, &state,
                     [this](const QString& id) { addLocalNotification(localNoticeOf(u"Screenshot saved"_s, id)); });
    QObject::connect(&state.files(), &FilesArea::apkInstalled, &state,
                     [this](const QString& id) { addLocalNotification(localNoticeOf(u"APK installed"_s, id)); });
}

NotificationsArea::~NotificationsArea() = default;

QCoro::Task<> NotificationsArea::loadForSession(LoadWave wave) {
    if (wave == LoadWave::second) co_await loadNotifications();
}

void NotificationsArea::resetForSessionEnd() { notifications_.clear(); }

void NotificationsArea::resetForAccountChange() { serverUnreadCount_ = -1; }

void NotificationsArea::forgetPhone(const QString& id) {
    notifications_.removeIf([&](const AppNotification& n) { return n.deviceId == id; });
}

void NotificationsArea::setTray(std::unique_ptr<PushTray> tray) {
    if (tray) tray_ = std::move(tray);
}

// ---- Reading

int NotificationsArea::unreadCount() const {
    const auto listed = qint64(std::count_if(notifications_.cbegin(), notifications_.cend(),
                                             [](const AppNotification& n) { return n.unread; }));
    return int(serverUnreadCount_ >= 0 ? std::min(listed, serverUnreadCount_) : listed);
}

AppNotification NotificationsArea::mapNotification(const ApiNotification& wire, const QDateTime& now) {
    const QString kind = wire.kind();
    const QJsonObject payload = wire.payload();
    const QDateTime created = wire.createdAt().value_or(now);
    const qint64 ageMs = std::max<qint64>(0, created.msecsTo(now));
    const QString serverTitle = noticeText(payload, "title"_L1);
    const Worded worded = noticeWording(kind, payload, serverTitle.isEmpty() ? noticeTitleFor(kind) : serverTitle);
    return AppNotification{.target = worded.target,
                           .serviceKind = kind,
                           .transferId = noticeIdIn(payload.value("transfer_id"_L1)),
                           .shareId = noticeIdIn(payload.value("share_id"_L1)),
                           .title = worded.title,
                           .timeLabel = noticeAge(ageMs),
                           .kind = noticeTone(kind),
                           .id = wire.id(),
                           .groupLabel = noticeGroup(ageMs),
                           .unread = wire.unread(),
                           .deviceId = noticeNonEmpty(noticeText(payload, "device_id"_L1)),
                           .ticketId = noticeIdIn(payload.value("ticket_id"_L1))};
}

// ---- Loading

QCoro::Task<> NotificationsArea::loadNotifications() {
    const auto session = state_.sessionGuard();
    if (!session) co_return;
    const NotificationPage page = co_await state_.api().notifications();
    if (!session) co_return;
    const QDateTime now = Clock::current().now();
    for (int i = 0; i < page.skipped; ++i) qInfo().noquote() << u"notifications: one skipped (not an object)"_s;
    QList<AppNotification> mapped;
    mapped.reserve(page.notifications.size());
    for (const ApiNotification& wire : page.notifications) {
        try {
            mapped.append(mapNotification(wire, now));
        } catch (const DecodingFault& fault) {
            qInfo().noquote() << u"notifications: one skipped (%1)"_s.arg(QString::fromUtf8(fault.what()));
        }
    }
    notifications_ = std::move(mapped);
    serverUnreadCount_ = page.unreadCount;
    state_.notifyListeners(StatePart::notifications);
    settleTray();
}

void NotificationsArea::addLocalNotification(AppNotification notification) {
    notification.localSerial = ++localNotices_;
    notifications_.prepend(std::move(notification));
    state_.notifyListeners(StatePart::notifications);
}

// ---- Marking read

namespace {

// Marks an unread notification read here; true when the service counted it (it has an id), whose
// unread count then drops by one.
bool settleRead(AppNotification& n, qint64& serverUnreadCount) {
    n.unread = false;
    if (!n.id) return false;
    if (serverUnreadCount > 0) --serverUnreadCount;
    return true;
}

}  // namespace

void NotificationsArea::sendRead(bool all, QStringList ids, bool logFailure) {
    if (state_.disposed()) return;
    detach(sendMarkRead(state_.api(), all, std::move(ids), logFailure), notificationsArea);
}

void NotificationsArea::notificationsViewed() { clearWholeTray(); }

void NotificationsArea::markNotificationRead(const AppNotification& notification) {
    // The screen holds a copy: the listed entry is the one with its id, or the notice with its serial.
    const auto listed = std::find_if(notifications_.begin(), notifications_.end(), [&](const AppNotification& n) {
        return notification.id ? n.id == notification.id : !n.id && n.localSerial == notification.localSerial;
    });
    if (listed != notifications_.end() && listed->unread) {
        // The service never counted a notice made here.
        if (settleRead(*listed, serverUnreadCount_)) sendRead(false, {*listed->id}, false);
        state_.notifyListeners(StatePart::notifications);
    }
    if (notification.id) clearTray({*notification.id});
}

void NotificationsArea::markAllNotificationsRead() {
    for (AppNotification& n : notifications_) n.unread = false;
    serverUnreadCount_ = 0;
    sendRead(true, {}, false);
    state_.notifyListeners(StatePart::notifications);
    clearWholeTray();
}

void NotificationsArea::resolveNotifications(const NotificationTest& match, const QStringList& alsoIds) {
    QStringList trayIds = alsoIds;
    QStringList toSend;
    bool changed = false;
    for (AppNotification& n : notifications_) {
        if (!match(n)) continue;
        if (n.id && !trayIds.contains(*n.id)) trayIds.append(*n.id);
        if (!n.unread) continue;
        changed = true;
        if (settleRead(n, serverUnreadCount_)) toSend.append(*n.id);
    }
    if (!toSend.isEmpty()) sendRead(false, toSend, true);
    if (changed) state_.notifyListeners(StatePart::notifications);
    clearTray(trayIds);
}

void NotificationsArea::resolveRenewal(const QString& deviceId) {
    if (deviceId.isEmpty()) return;
    resolveNotifications([deviceId](const AppNotification& n) {
        const QString kind = n.serviceKind.value_or(QString());
        return (kind == u"device.expiring" || kind == u"device.expired" || kind == u"payment.failed") && n.deviceId == deviceId;
    });
}

void NotificationsArea::readElsewhere(const QJsonObject& payload) {
    const bool all = wire::isTrue(payload, "all"_L1);
    const QJsonValue listed = wire::isAbsent(payload, "notification_ids"_L1) ? payload.value("ids"_L1)
                                                                              : payload.value("notification_ids"_L1);
    QStringList ids;
    for (const QJsonValue& element : listed.toArray()) {
        if (const auto id = noticeIdIn(element)) ids.append(*id);
    }
    if (const auto one = noticeIdIn(payload.value("notification_id"_L1))) ids.append(*one);
    if (!all && ids.isEmpty()) return;
    bool changed = false;
    for (AppNotification& n : notifications_) {
        if (!n.unread || !(all || (n.id && ids.contains(*n.id)))) continue;
        settleRead(n, serverUnreadCount_);
        changed = true;
    }
    if (all) {
        changed = changed || serverUnreadCount_ != 0;
        serverUnreadCount_ = 0;
    }
    if (changed) state_.notifyListeners(StatePart::notifications);
    if (all) {
        clearWholeTray();
    } else {
        clearTray(ids);
    }
}

// ---- Pushes

void NotificationsArea::resolvePush(const QJsonObject& payload, bool remember) {
    const std::optional<QString> id = noticeIdIn(payload.value("notification_id"_L1));
    const QString kind = noticeText(payload, "kind"_L1);
    std::optional<QString> reference;
    for (const auto key : {"transfer_id"_L1, "share_id"_L1, "ticket_id"_L1, "device_id"_L1}) {
        if ((reference = noticeIdIn(payload.value(key)))) break;
    }
    const bool known = id && std::any_of(notifications_.cbegin(), notifications_.cend(),
                                         [&](const AppNotification& n) { return n.id == id; });
    resolveNotifications(
        [&](const AppNotification& n) {
            if (id && n.id == id) return true;
            return !kind.isEmpty() && reference && n.serviceKind == kind && noticeReference(n) == reference;
        },
        id ? QStringList{*id} : QStringList{});
    if (!known && remember && id) {
        rememberedPushes_.append(payload);
        while (rememberedPushes_.size() > maxRememberedPushes) rememberedPushes_.removeFirst();
    }
}

// ---- The tray

void NotificationsArea::settleTray() {
    if (!rememberedPushes_.isEmpty()) {
        QSet<QString> listed;
        for (const AppNotification& n : notifications_)
            if (n.id) listed.insert(*n.id);
        QList<QJsonObject> taken;
        rememberedPushes_.removeIf([&](const QJsonObject& push) {
            const auto id = noticeIdIn(push.value("notification_id"_L1));
            if (!id || !listed.contains(*id)) return false;
            taken.append(push);
            return true;
        });
        for (const QJsonObject& push : taken) resolvePush(push, false);
    }
    QStringList read;
    for (const AppNotification& n : notifications_)
        if (!n.unread && n.id) read.append(*n.id);
    clearTray(read);
}

bool NotificationsArea::trayIsOurs() const { return state_.accounts().parkedAccounts().isEmpty(); }

bool NotificationsArea::nothingUnread() const { return serverUnreadCount_ >= 0 && unreadCount() == 0; }

void NotificationsArea::clearTray(const QStringList& ids) { tray_->remove(ids, trayIsOurs() && nothingUnread()); }

void NotificationsArea::clearWholeTray() {
    if (trayIsOurs()) {
        tray_->clearAll();
        return;
    }
    QStringList ids;
    for (const AppNotification& n : notifications_)
        if (n.id) ids.append(*n.id);
    tray_->remove(ids, false);
}
