// The account's picture and e-mail address. The identity changes only once the service has
// accepted the step.

#include "state/accounts_area.h"

#include "api/api_exception.h"
#include "api/rozorodive_api.h"
#include "util/document_types.h"
#include "api/upload_source.h"
#include "records/api_account.h"
#include "state/app_state.h"
#include "state/reported_upload.h"

namespace {

// Sends picture and e-mail changes to the service and copies the accepted result into the account
// fields. The methods that change those fields take a session guard before the request and test it
// after the wait, so a late answer cannot alter another account. They finish by notifying the
// accounts listeners.
constexpr int badRequest = 400;

}  // namespace

QCoro::Task<> AccountsArea::uploadAvatar(QByteArray bytes, QString fileName) {
    state_.lifeGuard().require();
    // The type is read from the bytes, not the file name, and an unsupported picture is refused
    // before any request is made.
    const std::optional<QString> type = imageTypeOf(bytes);
    if (!type) {
        throw ApiException(QStringLiteral("unsupported_image"), QStringLiteral("Choose a PNG or JPEG photo."), false,
                           badRequest);
    }
    const auto session = state_.sessionGuard();
    RozorOdiveApi& api = state_.api();
    const std::function<QCoro::Task<ApiAccount>()> request = [&api, bytes, fileName, type]() {
        return api.uploadAvatar(UploadSource::bytes(fileName, bytes), *type);
    };
    const ApiAccount account = co_await reportedUpload<ApiAccount>(QStringLiteral("avatar"), bytes.size(), request);
    if (!session) co_return;
    avatarBytes_ = bytes;
    // Both tags are cleared before applyAccount, so a tag found afterwards came from this answer
    // and not from the previous picture.
    avatarBytesEtag_.reset();
    avatarEtag_.reset();
    applyAccount(account);
    // Without a tag the service names no copy of its own: the sent picture is the account's.
    if (!avatarEtag_) {
        avatarBytes_ = bytes;
        saveCard();
    }
    state_.notifyListeners(StatePart::accounts);
}

QCoro::Task<> AccountsArea::removeAvatar() {
    state_.lifeGuard().require();
    const auto session = state_.sessionGuard();
    co_await state_.api().deleteAvatar();
    if (!session) co_return;
    avatarBytes_.reset();
    avatarBytesEtag_.reset();
    avatarEtag_.reset();
    // The picture and tags are already cleared, so the card is stored without them.
    saveCard();
    state_.notifyListeners(StatePart::accounts);
}

QCoro::Task<> AccountsArea::beginEmailChange(QString newEmail, std::optional<QString> code,
                                             std::optional<QString> currentEmailCode, std::optional<QString> password) {
    state_.lifeGuard().require();
    // Nothing changes here yet; confirmEmailChange applies the new address.
    co_await state_.api().requestEmailChange(newEmail.trimmed(), std::move(code), std::move(currentEmailCode),
                                             std::move(password));
}

QCoro::Task<> AccountsArea::confirmEmailChange(QString code) {
    state_.lifeGuard().require();
    const auto session = state_.sessionGuard();
    const ApiAccount account = co_await state_.api().confirmEmailChange(std::move(code));
    if (!session) co_return;
    applyAccount(account);
    emailVerified_ = true;
    state_.notifyListeners(StatePart::accounts);
}
