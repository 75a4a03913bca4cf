// The personal-details page: choosing and removing the account's picture.
#include "account/profile_screen.h"

#include "account/profile_sheets.h"
#include "api/api_exception.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "widgets/pick_upload_image.h"
#include "widgets/toast.h"

#include <QDebug>
#include <QPointer>

namespace {

QString pictureRefusal(const ApiException& error) {
    if (error.isUnsupportedImage()) return QStringLiteral("Choose a PNG or JPEG photo.");
    if (error.isImageTooLarge()) return QStringLiteral("That photo is over 8 MB. Pick a smaller one.");
    if (error.isRouteMissing()) return QStringLiteral("Profile pictures aren't available on this server yet");
    return error.message();
}

}  // namespace

QCoro::Task<> ProfileScreen::changeAvatar() {
    if (pictureBusy_) co_return;
    const QPointer<ProfileScreen> self(this);
    const QPointer<AppState> state(&AppScope::read(this));
    const std::optional<AvatarAction> action =
        co_await showProfilePictureSheet(this, state->accounts().avatarBytes().has_value());
    if (!action || !self || !stillShown() || !state) co_return;
    setPictureBusy(true);
    std::optional<QString> failure;
    std::optional<QString> done;
    try {
        if (*action == AvatarAction::remove) {
            co_await state->accounts().removeAvatar();
            done = QStringLiteral("Picture removed");
        } else {
            const std::optional<PickedImage> picked = co_await pickUploadImage(self, QStringLiteral("Profile picture"));
            if (picked && self && state) {
                co_await state->accounts().uploadAvatar(picked->bytes, picked->fileName);
                done = QStringLiteral("Picture updated");
            }
        }
    } catch (const PickImageException& error) {
        failure = error.message();
    } catch (const ApiException& error) {
        failure = pictureRefusal(error);
    } catch (const StateDisposed&) {
    } catch (const std::exception& error) {
        // A malformed answer or abandoned work must not leave the picture busy for good.
        qWarning().noquote() << QStringLiteral("profile: the picture change failed (%1)").arg(QString::fromUtf8(error.what()));
        failure = plainFailureText();
    }
    if (!self || !stillShown()) co_return;
    setPictureBusy(false);
    if (failure) Toast::show(this, *failure, ToastOptions::warning());
    else if (done) Toast::show(this, *done);
}
