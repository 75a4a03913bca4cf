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

#include <utility>

namespace {

const QString avatarArea = QStringLiteral("profile");

// The tests run in order and the first match words the refusal; an error that none of them
// recognises keeps the message it carries itself.
QString pictureRefusal(const ApiException& error) {
    if (error.isUnsupportedImage()) return QStringLiteral("Choose a PNG or JPEG photo.");
    if (error.isImageTooLarge()) return QStringLiteral("That photo is over 8 MB. Pick a smaller one.");
    if (error.isRouteMissing()) return QStringLiteral("Profile pictures aren't available on this server yet");
    return error.message();
}

// How a step of a picture change ended: the toast it leaves, if any.
struct PictureStep {
    // The coroutines below fill at most one of the two. With both empty the change ends without a
    // toast, as it does when the state was shut down meanwhile.
    std::optional<QString> failure;
    std::optional<QString> done;
};

// A malformed answer or abandoned work must not leave the picture busy for good: it is logged
// and worded plainly.
QString pictureFault(const std::exception& error) {
    qWarning().noquote() << QStringLiteral("profile: the picture change failed (%1)").arg(QString::fromUtf8(error.what()));
    return plainFailureText();
}

// The file dialog over `from`, which is read only as it opens.
QCoro::Task<std::pair<std::optional<PickedImage>, PictureStep>> pictureChosen(QWidget* from) {
    try {
        // A result with neither a picture nor an exception gives an empty step, so the caller ends
        // the busy mark and says nothing.
        co_return {co_await pickUploadImage(from, QStringLiteral("Profile picture")), {}};
    } catch (const PickImageException& error) {
        co_return {std::nullopt, {error.message(), std::nullopt}};
    } catch (const std::exception& error) {
        co_return {std::nullopt, {pictureFault(error), std::nullopt}};
    }
}

// Both parameters are taken by value, since the coroutine goes on after its caller's temporaries
// are gone. Failures come back as a step instead of an exception, so the callback that clears the
// busy mark still has a result to act on.
QCoro::Task<PictureStep> pictureSent(QCoro::Task<> change, QString done) {
    try {
        co_await std::move(change);
        co_return PictureStep{std::nullopt, done};
    } catch (const ApiException& error) {
        co_return PictureStep{pictureRefusal(error), std::nullopt};
    } catch (const StateDisposed&) {
        co_return PictureStep{};
    } catch (const std::exception& error) {
        co_return PictureStep{pictureFault(error), std::nullopt};
    }
}

}  // namespace

void ProfileScreen::changeAvatar() {
    if (pictureBusy_) return;
    // The state may be destroyed during any of the waits below; the QPointer then reads as null,
    // which the callbacks test before using it.
    const QPointer<AppState> state(&AppScope::read(this));
    const auto finish = [this](const PictureStep& step) {
        if (!stillShown()) return;
        setPictureBusy(false);
        if (step.failure) Toast::show(this, *step.failure, ToastOptions::warning());
        else if (step.done) Toast::show(this, *step.done);
    };
    life_.start(showProfilePictureSheet(this, state->accounts().avatarBytes().has_value()), avatarArea,
                [this, state, finish](std::optional<AvatarAction> action) {
        if (!action || !stillShown() || !state) return;
        // Set only once the sheet has given an action, so a dismissed sheet leaves nothing to
        // undo. From here the removal, a pick without a picture and the upload all end in finish,
        // which clears the mark.
        setPictureBusy(true);
        if (*action == AvatarAction::remove) {
            life_.start(pictureSent(state->accounts().removeAvatar(), QStringLiteral("Picture removed")), avatarArea, finish);
            return;
        }
        life_.start(pictureChosen(this), avatarArea, [this, state, finish](std::pair<std::optional<PickedImage>, PictureStep> chosen) {
            const auto& [picked, step] = chosen;
            // Without a picture the step holds the reason, if there is one. With a picture but no
            // state left the step is empty, so finish clears the busy mark silently.
            if (!picked || !state) {
                finish(step);
                return;
            }
            life_.start(pictureSent(state->accounts().uploadAvatar(picked->bytes, picked->fileName), QStringLiteral("Picture updated")),
                        avatarArea, finish);
        });
    });
}
