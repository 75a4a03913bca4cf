// Registration with the agreements and a date of birth, the legal documents it asks the user
// to accept, and the profile changes of a signed-in account: its name, its picture and its date
// of birth, which can be given once.

#include "accounts.h"

#include "request.h"
#include "router.h"
#include "standin_clock.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>

#include <optional>
#include <utility>

namespace {

// The refusal text in checkedBirthDate() and the name youngerThan13() repeat this number, so a new
// limit has to be changed in all three places.
constexpr int minimumAge = 13;
constexpr int longestPassword = 200;
// Both password limits are inclusive: 8 and 200 characters pass, 7 and 201 are refused. The
// weak_password message repeats the 8.
constexpr int shortestPassword = 8;
constexpr int longestName = 60;                        // code points
constexpr qsizetype largestAvatar = 8 * 1024 * 1024;   // bytes
// Has no trailing slash, because the paths in legalEntries begin with one and the two are simply
// joined.
const QString legalSite = QStringLiteral("https://www.orvane.example");

struct LegalEntry {
    const char* key;
    const char* title;
    const char* path;
};
// This table feeds both legalDocuments() and the agreement check in registerAccount(). A new row
// is therefore listed to clients and at the same time becomes something a registration must
// accept, under the same key.
constexpr LegalEntry legalEntries[] = {
    {"terms", "Terms of Service", "/terms"},
    {"refunds", "Refund Policy", "/refunds"},
    {"privacy", "Privacy Policy", "/privacy"},
};

// "YYYY-MM-DD" of a real day after 1900 and not after today; invalid otherwise.
QDate birthDate(const QString& text, const QDate& today) {
    // The pattern settles length and separators; whether the day exists is left to QDate.
    // "2023-02-30" has the right shape and is dropped by isValid() below.
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!shape.match(text).hasMatch()) return {};
    const QDate date = QDate::fromString(text, Qt::ISODate);
    // The year 1900 itself passes, and so does today, which the age check then refuses as too
    // young.
    if (!date.isValid() || date.year() < 1900 || date > today) return {};
    return date;
}

// Counts completed years: the difference of the years, less one while this year's birthday is
// still ahead. Born 2010-06-15, on 2023-06-14 the result is 13 - 1 = 12, so too young; a day later
// it is 13. Someone born on 29 February 2008 turns 13 here on 1 March 2021, since 28 is below 29.
bool youngerThan13(const QDate& birth, const QDate& today) {
    int age = today.year() - birth.year();
    if (today.month() < birth.month() || (today.month() == birth.month() && today.day() < birth.day())) --age;
    return age < minimumAge;
}

// Refuses a date that is malformed or too recent, with the codes the client words.
QString checkedBirthDate(const QString& text, const QDate& today) {
    const QDate date = birthDate(text, today);
    // Must come before the age check. An invalid QDate has year 0, so youngerThan13() would take
    // it for somebody about two thousand years old and let it through.
    if (!date.isValid()) {
        throw Refusal{400, QStringLiteral("invalid_date_of_birth"), QStringLiteral("That date of birth is not valid.")};
    }
    if (youngerThan13(date, today)) {
        throw Refusal{403, QStringLiteral("too_young"), QStringLiteral("You need to be 13 or older.")};
    }
    return date.toString(Qt::ISODate);
}

// "image/png" or "image/jpeg" from the bytes' signature; "" for anything else.
QString pictureType(const QByteArray& bytes) {
    // The opening bytes alone decide, so neither a file name nor a type declared by the client
    // plays a part.
    if (bytes.startsWith("\x89PNG")) return QStringLiteral("image/png");
    if (bytes.startsWith("\xFF\xD8\xFF")) return QStringLiteral("image/jpeg");
    return {};
}

}  // namespace

// The handlers capture this, so the Accounts object must stay at its address for as long as the
// router can call them. The bearer handlers find their account through request.accountId.
void Accounts::addProfileRoutes(Router& router) {
    using Access = Router::Access;
    router.add("POST", "/v1/auth/register", Access::open, [this](Request& r) { return registerAccount(r); });
    router.add("GET", "/v1/legal", Access::open, [this](Request& r) { return legalDocuments(r); });
    router.add("PATCH", "/v1/account", Access::bearer, [this](Request& r) { return rename(r); });
    router.add("GET", "/v1/account/avatar", Access::bearer, [this](Request& r) { return avatar(r); });
    router.add("POST", "/v1/account/avatar", Access::bearer, [this](Request& r) { return uploadAvatar(r); });
    router.add("DELETE", "/v1/account/avatar", Access::bearer, [this](Request& r) { return removeAvatar(r); });
    router.add("PUT", "/v1/account/date-of-birth", Access::bearer, [this](Request& r) { return setDateOfBirth(r); });
}

Reply Accounts::legalDocuments(const Request&) const {
    QJsonArray documents;
    for (const LegalEntry& entry : legalEntries) {
        documents.append(QJsonObject{{"key", QLatin1String(entry.key)},
                                     {"title", QLatin1String(entry.title)},
                                     {"url", legalSite + QLatin1String(entry.path)}});
    }
    return Reply::json({{"documents", documents}});
}

// New accounts start with the address unconfirmed; the confirmation code is mailed.
Reply Accounts::registerAccount(const Request& request) {
    // A missing or non-array "agreements" becomes an empty list, so it is treated as nothing
    // accepted. With ["terms"] sent, missing ends up as ["refunds", "privacy"], in the table's
    // order. Keys that are not in the table are ignored.
    QStringList given;
    for (const QJsonValue& value : request.json.value("agreements").toArray()) given.append(value.toString());
    QJsonArray missing;
    for (const LegalEntry& entry : legalEntries) {
        if (!given.contains(QLatin1String(entry.key))) missing.append(QLatin1String(entry.key));
    }
    if (!missing.isEmpty()) {
        throw Refusal{403, QStringLiteral("agreement_required"), QStringLiteral("Accept the agreements to create your account."),
                      false, {{"missing", missing}}};
    }
    const QDate today = QDateTime::fromMSecsSinceEpoch(clock_.nowMs()).date();
    QString dateOfBirth;
    // Without a date the string stays empty, which later sets dateOfBirthRequired and leaves
    // setDateOfBirth() open for one use. A date that is sent but refused ends the registration.
    if (const std::optional<QString> given = request.optionalText("date_of_birth")) dateOfBirth = checkedBirthDate(*given, today);
    const QString email = request.text("email").trimmed();
    static const QRegularExpression address(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    if (!address.match(email).hasMatch()) {
        throw Refusal{400, QStringLiteral("invalid_email"), QStringLiteral("That address doesn't look real.")};
    }
    if (find(email)) throw Refusal{409, QStringLiteral("email_taken"), QStringLiteral("That email already has an account.")};
    const QString password = request.text("password");
    // The length is counted in UTF-16 units, unlike names, and the password is not trimmed, so
    // spaces at its ends count and are kept.
    if (password.size() > longestPassword) {
        throw Refusal{400, QStringLiteral("password_too_long"), QStringLiteral("The password is too long.")};
    }
    if (password.size() < shortestPassword) {
        throw Refusal{400, QStringLiteral("weak_password"), QStringLiteral("Use at least 8 characters.")};
    }
    // Each check above throws before this point, so a refused registration leaves no account and
    // sends no mail.
    create(email, QString());
    // The reference is taken after create(), as appending may move the accounts in memory.
    Account& account = accounts_.last();   // create() appends
    account.password = password;
    account.emailVerified = false;
    account.dateOfBirth = dateOfBirth;
    account.dateOfBirthRequired = dateOfBirth.isEmpty();
    send(email, QStringLiteral("verify_email"));
    return signedIn(account, request);
}

// A request without a name changes nothing and still answers with the account.
Reply Accounts::rename(const Request& request) {
    Account& account = signedInAccount(request);
    if (const std::optional<QString> name = request.optionalText("name")) {
        const QString trimmed = name->trimmed();
        // Trimming comes first, so a name of spaces alone is refused as empty. toUcs4() counts
        // code points: an emoji that takes two UTF-16 units counts as one here, where size() on
        // the string would count two.
        if (trimmed.isEmpty() || trimmed.toUcs4().size() > longestName) {
            throw Refusal{400, QStringLiteral("invalid_name"), QStringLiteral("Names have 1 to 60 characters.")};
        }
        account.name = trimmed;
    }
    return Reply::json({{"account", toJson(account)}});
}

Reply Accounts::avatar(const Request& request) const {
    const Account* account = find(request.accountId);
    // An unknown account and an account without a picture get the same 404. Empty bytes are the
    // mark for "no picture".
    if (!account || account->avatar.isEmpty()) {
        throw Refusal{404, QStringLiteral("not_found"), QStringLiteral("This account has no picture.")};
    }
    Reply reply;
    reply.body = account->avatar;
    reply.contentType = account->avatarType.toUtf8();
    // The stored tag already includes the double quotes that HTTP wants around an ETag.
    reply.headers.append({"etag", account->avatarEtag.toUtf8()});
    return reply;
}

Reply Accounts::uploadAvatar(const Request& request) {
    Account& account = signedInAccount(request);
    const auto file = request.formFile("avatar");
    if (!file) throw Refusal{400, QStringLiteral("invalid_request"), QStringLiteral("Send the picture as the form field \"avatar\".")};
    // Exactly 8,388,608 bytes still pass. This and the type check run before the account is
    // touched, so a refused upload leaves the earlier picture in place.
    if (file->first.size() > largestAvatar) {
        throw Refusal{413, QStringLiteral("image_too_large"), QStringLiteral("Pictures can be up to 8 MB.")};
    }
    const QString type = pictureType(file->first);
    if (type.isEmpty()) throw Refusal{400, QStringLiteral("unsupported_image"), QStringLiteral("Send a PNG or JPEG picture.")};
    account.avatar = file->first;
    account.avatarType = type;
    // The counter is shared by all accounts and goes up with every accepted upload, so sending the
    // same bytes again still yields a new tag. If it stands at 4, the next tag is "avatar-5",
    // quotes included.
    account.avatarEtag = QStringLiteral("\"avatar-%1\"").arg(++avatarVersion_);
    return Reply::json({{"account", toJson(account)}});
}

Reply Accounts::removeAvatar(const Request& request) {
    Account& account = signedInAccount(request);
    // Bytes, type and tag describe one picture and are cleared together. The version counter is
    // left alone, so a later upload does not get an old tag again. Removing a picture that isn't
    // there succeeds too.
    account.avatar.clear();
    account.avatarType.clear();
    account.avatarEtag.clear();
    return Reply::json({});
}

Reply Accounts::setDateOfBirth(const Request& request) {
    Account& account = signedInAccount(request);
    // A non-empty date is the lock. It is tested before the new value is read, so even sending the
    // same date again gives 409.
    if (!account.dateOfBirth.isEmpty()) {
        throw Refusal{409, QStringLiteral("date_of_birth_locked"),
                      QStringLiteral("Your date of birth is already set. Contact support to change it.")};
    }
    const QDate today = QDateTime::fromMSecsSinceEpoch(clock_.nowMs()).date();
    // If checkedBirthDate() throws, the assignment never happens: the field stays empty and the
    // user can try again.
    account.dateOfBirth = checkedBirthDate(request.text("date_of_birth"), today);
    return Reply::json({{"account", toJson(account)}});
}
