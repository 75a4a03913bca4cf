#include "records/api_account.h"

#include "util/saturating.h"

using namespace Qt::Literals::StringLiterals;

std::optional<QString> ApiAccount::id() const { return optionalText("id"_L1); }
QString ApiAccount::email() const { return text("email"_L1); }
QString ApiAccount::name() const { return text("name"_L1); }
std::optional<qint64> ApiAccount::number() const { return optionalInteger("number"_L1); }
bool ApiAccount::hasPassword() const { return flag("has_password"_L1, true); }
bool ApiAccount::emailVerified() const { return flag("email_verified"_L1); }
bool ApiAccount::twofactorEnabled() const { return flag("twofactor_enabled"_L1); }
bool ApiAccount::twofactorEmailEnabled() const { return flag("twofactor_email_enabled"_L1); }
int ApiAccount::passkeyCount() const { return saturating::toInt(integer("passkey_count"_L1)); }
std::optional<QString> ApiAccount::ageBand() const { return optionalText("age_band"_L1); }
bool ApiAccount::dateOfBirthRequired() const { return flag("date_of_birth_required"_L1); }

std::optional<QString> ApiAccount::avatarEtag() const {
    const auto avatar = objectIfPresent("avatar"_L1);
    return avatar ? wire::nonEmptyText(*avatar, "etag"_L1) : std::nullopt;
}
