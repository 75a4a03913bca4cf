// The account cards: who was signed in, shown before the service answers.
//
// Reading, writing and dropping cards is local bookkeeping, not work for the service: it goes
// on while the state exists, disposed or not, so an account signed out for good never leaves
// its card behind.

#include "state/accounts_area.h"

#include "state/app_state.h"
#include "state/log_failure.h"
#include "storage/local_store.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Keeps one JSON record in local storage with a card for each account and the id of the current
// one. readCards loads it once into cardsCache_; writeCard and dropCard change that cache and
// store it again as text, while showCard copies a card into the account fields. Storage calls
// suspend, so each method takes a life guard first and tests it before touching members again. The
// limit below counts raw bytes: a picture of 262,144 bytes becomes 349,528 base64 characters in
// the record.
constexpr qsizetype largestCardPicture = 262'144;

// One JSON value as text; QJsonObject would sort the keys, and the record keeps its own order.
QString jsonText(const QJsonValue& value) {
    // The value goes into a one-element array because a QJsonDocument holds only an array or an
    // object; the brackets are then cut off, so ["a"] gives "a" with its quotes.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// Absent fields are left out, while a null one is written as null. The fixed key order makes equal
// cards give equal text, which writeCard relies on when it compares.
QString cardText(const QJsonObject& card) {
    QStringList fields;
    for (const char* key : {"name", "email", "etag", "avatar"}) {
        const QJsonValue value = card.value(QLatin1String(key));
        if (!value.isUndefined()) fields.append(jsonText(QString::fromLatin1(key)) + u':' + jsonText(value));
    }
    return u'{' + fields.join(u',') + u'}';
}

QString cardsText(const std::optional<QString>& current, const QMap<QString, QJsonObject>& cards) {
    QStringList entries;
    for (auto it = cards.cbegin(); it != cards.cend(); ++it) entries.append(jsonText(it.key()) + u':' + cardText(it.value()));
    const QJsonValue head = current ? QJsonValue(*current) : QJsonValue(QJsonValue::Null);
    // Both texts go into one arg call, so a "%1" or "%2" inside an id or a name is not taken for a
    // placeholder.
    return QStringLiteral("{\"current\":%1,\"cards\":{%2}}").arg(jsonText(head), entries.join(u','));
}

}  // namespace

void AccountsArea::saveCard() {
    if (!state_.signedIn() || !accountId_) return;
    detach(logFailure(writeCard(*accountId_), QStringLiteral("account card: not kept")), QStringLiteral("account card"));
}

QCoro::Task<AccountsArea::Cards*> AccountsArea::readCards() {
    if (cardsCache_) co_return &*cardsCache_;
    const auto alive = state_.lifeGuard();
    const std::optional<QJsonObject> record = co_await LocalStore::readObject(LocalStore::accountCards);
    // exists() still accepts a disposed state, so its cards can be kept or dropped; null tells the
    // caller that the state is gone.
    if (!alive.exists()) co_return nullptr;
    if (cardsCache_) co_return &*cardsCache_;   // another reader came first
    Cards cards;
    if (record) {
        const QJsonValue current = record->value(QLatin1String("current"));
        if (current.isString()) currentCardId_ = current.toString();
        const QJsonObject stored = record->value(QLatin1String("cards")).toObject();
        for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
            if (it.value().isObject()) cards.insert(it.key(), it.value().toObject());
        }
    }
    cardsCache_ = std::move(cards);
    co_return &*cardsCache_;
}

QCoro::Task<> AccountsArea::writeCard(QString id) {
    // Taken now: by the time the cards have been read another account may be active.
    QJsonObject card{{"name", accountName_}, {"email", accountEmail_}};
    // A larger picture is left out together with its tag, so the card never names a picture it
    // does not hold.
    if (avatarBytes_ && avatarBytes_->size() <= largestCardPicture) {
        card.insert("etag", avatarBytesEtag_ ? QJsonValue(*avatarBytesEtag_) : QJsonValue(QJsonValue::Null));
        card.insert("avatar", QString::fromLatin1(avatarBytes_->toBase64()));
    }
    const auto alive = state_.lifeGuard();
    Cards* cards = co_await readCards();
    if (!alive.exists() || !cards) co_return;
    cards->insert(id, card);
    // Only the cards of this account and the parked ones stay: with A active, B parked and a card
    // left for C, C goes.
    cards->removeIf([&](const auto& entry) {
        if (entry.key() == id) return false;
        return std::none_of(parkedAccounts_.cbegin(), parkedAccounts_.cend(),
                            [&](const ParkedAccount& parked) { return parked.id == entry.key(); });
    });
    // Set after readCards, which may itself fill currentCardId_ from the stored record.
    currentCardId_ = id;
    const QString text = cardsText(id, *cards);
    if (text == lastCardsText_) co_return;
    lastCardsText_ = text;
    co_await LocalStore::write(LocalStore::accountCards, text);
}

QCoro::Task<> AccountsArea::dropCard(QString id) {
    const auto alive = state_.lifeGuard();
    try {
        Cards* cards = co_await readCards();
        if (!alive.exists() || !cards || !cards->contains(id)) co_return;
        cards->remove(id);
        if (currentCardId_ == id) currentCardId_.reset();
        const QString text = cardsText(currentCardId_, *cards);
        // Without this, saving the dropped card again unchanged would match the old text in
        // writeCard and never reach storage.
        lastCardsText_ = text;
        co_await LocalStore::write(LocalStore::accountCards, text);
    } catch (...) {
        qInfo().noquote() << QStringLiteral("account card: not dropped (%1)").arg(describeException(std::current_exception()));
    }
}

QCoro::Task<> AccountsArea::dropActiveCard() {
    if (accountId_) co_await dropCard(*accountId_);
}

// showCard leaves the fields alone when it finds no card, so they are cleared first; otherwise the
// previous name and address would stay.
QCoro::Task<> AccountsArea::showRestoredCard(std::optional<QString> id) {
    accountName_.clear();
    accountEmail_.clear();
    co_await showCard(std::move(id));
}

QCoro::Task<bool> AccountsArea::showCard(std::optional<QString> id) {
    const auto alive = state_.lifeGuard();
    Cards* cards = co_await readCards();
    // Showing a card applies account data, which a disposed state takes no more.
    if (!alive || !cards) co_return false;
    // Chosen after the read, since currentCardId_ may come from the stored record.
    const std::optional<QString> key = id ? id : currentCardId_;
    if (!key || !cards->contains(*key)) co_return false;
    const QJsonObject card = cards->value(*key);
    accountName_ = card.value(QLatin1String("name")).toString();
    accountEmail_ = card.value(QLatin1String("email")).toString();
    const QJsonValue etag = card.value(QLatin1String("etag"));
    avatarBytesEtag_ = etag.isString() ? std::optional<QString>(etag.toString()) : std::nullopt;
    avatarEtag_ = avatarBytesEtag_;
    avatarBytes_.reset();
    const QJsonValue avatar = card.value(QLatin1String("avatar"));
    if (avatar.isString()) {
        const auto decoded = QByteArray::fromBase64Encoding(avatar.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded) {
            avatarBytes_ = *decoded;
        } else {
            // With no readable picture, its tag must not stay behind as if the picture were held.
            avatarBytesEtag_.reset();
            avatarEtag_.reset();
        }
    }
    state_.notifyListeners(StatePart::accounts);
    co_return true;
}
