// The personal-details page: its layout, following the state, and the name.
#include "account/profile_screen.h"

#include "account/account_page.h"

#include "api/api_exception.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/content_column.h"
#include "widgets/account_avatar.h"
#include "widgets/account_number_group.h"
#include "widgets/after_frame.h"
#include "widgets/app_text_button.h"
#include "widgets/app_text_field.h"
#include "widgets/navigator.h"
#include "widgets/press_scale.h"
#include "widgets/primary_button.h"
#include "widgets/screen_header.h"
#include "widgets/section_label.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr qreal profileColumnWidth = 560;
constexpr QMargins profileMargins{20, 8, 20, 32};
constexpr int profileHeaderGap = 12;
constexpr int profilePhotoGap = 6;
constexpr int profileSectionGap = 22;
constexpr int profileLabelGap = 8;
constexpr int profileButtonGap = 12;
constexpr int profileNoteGap = 8;
// How far the badge reaches past the avatar: the face is 88 + 4 = 92 pixels square, and the
// 30-pixel badge sits at 92 - 30 = 62 on both axes.
constexpr int profileBadgeOverlap = 4;
constexpr int profileBadgeIcon = 14;
constexpr int profileBadgeSpinner = 12;
constexpr qreal profilePicturePress = 0.96;

const QString profileArea = QStringLiteral("profile");

// Whether the service stored the name too; none when the state was shut down under the save.
QCoro::Task<std::optional<bool>> storeName(QPointer<AppState> state, QString name) {
    try {
        // True means the service stored the name, false that it is kept on this device only.
        // Exceptions other than StateDisposed leave the coroutine, so a refusal is not mistaken
        // for either answer.
        co_return co_await state->accounts().updateProfileName(std::move(name));
    } catch (const StateDisposed&) {
        co_return std::nullopt;
    }
}

// The round badge on the picture's corner: a ring in the page colour around the accent disc.
class PictureBadge final : public QWidget {
public:
    PictureBadge() { setFixedSize(ProfileScreen::badgeSize, ProfileScreen::badgeSize); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::pageOf(this), 2));
        p.setBrush(AppColors::accent());
        // The 2-pixel pen is centred on the ellipse's edge, so the inset of 1 keeps the ring
        // whole: a 28-pixel ellipse plus 1 pixel of pen on either side fills the 30-pixel widget
        // without being clipped.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

// The picture's face: the avatar with the badge over its lower right corner.
class PictureFace final : public QWidget {
public:
    explicit PictureFace(int side) : side_(side) { setFixedSize(side, side); }
    // The avatar and badge are placed by hand, not by a layout, so the face has to state its own
    // size; a plain QWidget without a layout offers no valid hint.
    QSize sizeHint() const override { return {side_, side_}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    int side_;
};

// Counts code points instead of QString's UTF-16 units: a character outside the basic plane, such
// as many emoji, is 2 units in text.size() but counts as 1 here.
int nameCodePoints(const QString& text) { return int(text.toUcs4().size()); }


}  // namespace

ProfileScreen::ProfileScreen(std::optional<PendingPrompt> resume, QWidget* parent)
    : QWidget(parent),
      resume_(std::move(resume)),
      nameAction_(profileArea),
      emailAction_(QStringLiteral("profile[email]"), {.quietWhenDisposed = true}) {
    setAccessibleName(QStringLiteral("Personal details"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(profileMargins);
    column->setSpacing(0);

    // Inside the settings dialog the page has no way back of its own: the dialog closes instead.
    column->addWidget(new AccountPageHeader(QStringLiteral("Personal details"), true));
    column->addSpacing(profileHeaderGap);
    column->addWidget(buildPicture(), 0, Qt::AlignHCenter);
    column->addSpacing(profilePhotoGap);
    photoButton_ = new AppTextButton(QStringLiteral("Add a photo"), [this] { changeAvatar(); });
    column->addWidget(photoButton_, 0, Qt::AlignHCenter);
    column->addSpacing(profileSectionGap);

    column->addWidget(new SectionLabel(QStringLiteral("Name")));
    column->addSpacing(profileLabelGap);
    AppTextField::Options name;
    name.hint = QStringLiteral("Your name");
    name.onChanged = [this](const QString& text) { nameEdited(text); };
    // Enter in the field takes the same path as the button, so the checks live in saveName() and
    // do not rely on the button being disabled.
    name.onSubmitted = [this](const QString&) { saveName(); };
    nameField_ = new AppTextField(name);
    column->addWidget(nameField_);
    column->addSpacing(profileButtonGap);
    saveButton_ = new PrimaryButton(QStringLiteral("Save name"), [this] { saveName(); });
    column->addWidget(saveButton_);
    column->addSpacing(profileSectionGap);

    column->addWidget(new SectionLabel(QStringLiteral("Email")));
    column->addSpacing(profileLabelGap);
    SettingsRow::Options email;
    email.chevron = true;
    email.onTap = [this] { changeEmail(); };
    emailRow_ = new SettingsRow(email);
    column->addWidget(new SettingsGroup({emailRow_}));
    column->addSpacing(profileNoteGap);
    emailNote_ = new StyledText(QString(), [] { return AppText::footnote(); }, true);
    column->addWidget(emailNote_);
    number_ = new AccountNumberGroup(profileSectionGap);
    column->addWidget(number_);
    column->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollingColumn(profileColumnWidth, body, this));
    // Nothing has been edited yet, so the button starts out disabled.
    refreshSave();
    AppScope::onFirstShow(this, [this] {
        // Under the state's scope from now on. The name is taken once: later renames elsewhere must
        // not overwrite what the user is typing.
        AppState& state = AppScope::of(this, StatePart::session | StatePart::accounts, [this] { refresh(); });
        nameField_->setText(state.accounts().accountName());
        // Filling the field is not an edit by the user, so whatever the change handler made of
        // setText() is put back to unchanged, without an error.
        nameChanged_ = false;
        nameField_->setError(std::nullopt);
        refresh();
        // Only an "email_change" prompt with a non-empty address is taken up; with any other the
        // page simply opens. resume_ is left as it is, so prompt() goes on returning it.
        if (resume_ && resume_->kind == QLatin1String("email_change") && resume_->email && !resume_->email->isEmpty()) {
            const QString email = *resume_->email;
            // The address is captured by value because the callback runs after this function has
            // returned. The second argument is an empty Resend, as no request made on this page
            // stands behind the code.
            afterNextFrame(this, [this, email] { codePrompt(email, {}); });
        }
    });
}

ProfileScreen::~ProfileScreen() = default;

// Stacks the avatar and the badge in a fixed-size face and wraps that in the pressable picture. It
// also sets the members that refresh() and setPictureBusy() write to, so it has to run before
// either of them.
QWidget* ProfileScreen::buildPicture() {
    const int side = avatarSize + profileBadgeOverlap;
    auto* face = new PictureFace(side);
    // The question mark shows until refresh() supplies the account's initials.
    avatar_ = new AccountAvatar(QStringLiteral("?"), avatarSize, false, face);
    avatar_->move(0, 0);
    auto* badge = new PictureBadge;
    // Parented after the avatar, so the badge is stacked above it; Qt draws later siblings on top
    // where they overlap.
    badge->setParent(face);
    badge->move(side - badgeSize, side - badgeSize);
    auto* badgeLayout = new QVBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeIcon_ = new AppIcon(AppIcons::image, profileBadgeIcon, &AppColors::onAccent);
    badgeSpinner_ = new Spinner(profileBadgeSpinner, &AppColors::onAccent);
    // Icon and spinner share one layout, and a hidden widget takes no room in it, so whichever is
    // visible sits in the centre. setPictureBusy() keeps exactly one of them shown.
    badgeSpinner_->hide();
    badgeLayout->addWidget(badgeIcon_, 0, Qt::AlignCenter);
    badgeLayout->addWidget(badgeSpinner_, 0, Qt::AlignCenter);
    picture_ = new PressScale(profilePicturePress);
    picture_->setContent(face);
    picture_->setSemanticLabel(QStringLiteral("Change profile picture"));
    // Half the avatar's side, 88 / 2 = 44, makes the focus outline follow the circle.
    picture_->setFocusRadius(avatarSize / 2.0);
    picture_->setTapAction([this] {
        if (!pictureBusy_) changeAvatar();
    });
    return picture_;
}

void ProfileScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::pageOf(this));
}

bool ProfileScreen::stillShown() const { return Navigator::holds(this); }

// Copies the account's current values into the widgets; it is run on first show and handed to
// AppScope for later changes. The name field is left out on purpose, and so is nameChanged_, which
// follows edits and saves instead.
void ProfileScreen::refresh() {
    const AccountsArea& accounts = AppScope::read(this).accounts();
    avatar_->setInitials(accounts.initials());
    avatar_->setPhoto(accounts.avatarBytes());
    avatar_->setLoading(accounts.identityLoading());
    // The label follows the same bytes as the avatar, so it offers to change a photo only when
    // there is one.
    photoButton_->setLabel(accounts.avatarBytes() ? QStringLiteral("Change photo") : QStringLiteral("Add a photo"));
    emailNote_->setText(QStringLiteral("To change it we send a code to the new address") +
                        (accounts.hasPassword() ? QStringLiteral(" and ask for your password") : QString()) +
                        QStringLiteral(". Your cloud phones and everything on them stay exactly as they are."));
    refreshEmail();
}

void ProfileScreen::refreshEmail() {
    const AccountsArea& accounts = AppScope::read(this).accounts();
    emailRow_->setLabel(accounts.accountEmail());
    emailRow_->setStatus(accounts.emailVerified() ? QStringLiteral("Confirmed · used to sign in") : QStringLiteral("Not confirmed yet"));
}

void ProfileScreen::refreshSave() {
    saveButton_->setLabel(saving_ ? QStringLiteral("Saving…") : QStringLiteral("Save name"));
    // Both conditions matter: an unchanged name has nothing to save, and a running save must not
    // be started twice. After a failure nameChanged_ is still set, so the button comes back for
    // another try.
    saveButton_->setEnabled(nameChanged_ && !saving_);
}

void ProfileScreen::nameEdited(const QString& text) {
    // Compared trimmed, as saveName() will send it: with "Ann" stored, typing "Ann " does not
    // count as a change, and returning to the stored name disables the button again.
    nameChanged_ = text.trimmed() != AppScope::read(this).accounts().accountName();
    nameField_->setError(std::nullopt);
    refreshSave();
}

// The flag, the badge and the button change together here, so that they cannot disagree. The flag
// is what blocks a tap on the picture itself, which is not disabled.
void ProfileScreen::setPictureBusy(bool busy) {
    pictureBusy_ = busy;
    badgeIcon_->setVisible(!busy);
    badgeSpinner_->setVisible(busy);
    photoButton_->setEnabled(!busy);
}

// Checks the name locally, then saves it through nameAction_. One of the two callbacks below ends
// the save by clearing saving_, provided the page is still shown.
void ProfileScreen::saveName() {
    if (saving_) return;
    const QPointer<AppState> state(&AppScope::read(this));
    const QString name = nameField_->text().trimmed();
    // Tested before the empty check, so an empty field on an account that has no name counts as
    // unchanged and brings no error.
    if (name == state->accounts().accountName()) {
        nameChanged_ = false;
        refreshSave();
        return;
    }
    if (name.isEmpty()) {
        nameField_->setError(QStringLiteral("Enter your name."));
        return;
    }
    // The limit itself is allowed: 60 code points pass and 61 are refused.
    if (nameCodePoints(name) > nameLimit) {
        nameField_->setError(QStringLiteral("Keep it under 60 characters."));
        return;
    }
    // Set before the action starts, so a second Enter or press returns at the top of this method
    // while the save runs.
    saving_ = true;
    nameField_->setError(std::nullopt);
    refreshSave();
    nameAction_.start([state, name] { return storeName(state, name); },
                      [this](std::optional<bool> stored) {
                          if (!stillShown()) return;
                          saving_ = false;
                          // The state was shut down under the save, so nothing is known to be
                          // stored: the button is restored without a toast, and nameChanged_ stays
                          // as it was.
                          if (!stored) {
                              refreshSave();
                              return;
                          }
                          nameChanged_ = false;
                          refreshSave();
                          // Focus is dropped only when it lies inside this page, so typing in some
                          // other part of the application is not interrupted.
                          if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus)) focus->clearFocus();
                          ToastOptions options;
                          // Kept here only: still done, but news rather than a success, so the badge is neutral.
                          if (!*stored) options.accent = ColorRef(&AppColors::textSecondary);
                          Toast::show(this, *stored ? QStringLiteral("Name saved")
                                                    : QStringLiteral("Name saved on this device. The server keeps names once it is updated"),
                                      options);
                      },
                      [this](const ActionFailure& failure) {
                          if (!stillShown()) return;
                          saving_ = false;
                          // A refusal of the name itself gets wording that says what is accepted;
                          // other failures show their own message. Both appear under the field,
                          // where the text stays for correction.
                          nameField_->setError(failure.refusal && failure.refusal->isInvalidName()
                                                   ? QStringLiteral("That name won't work: 1 to 60 characters.")
                                                   : failure.message);
                          refreshSave();
                      });
}
