/*
 * Runs the forgotten-password sheet as two blocks in one column, the address form and the sent
 * state, with sentTo_ deciding which is visible. User actions and request results change sentTo_,
 * error_ and networkError_, then call refresh(), which derives the widgets' texts and visibility
 * from them. Ticks of the cooldown take the shorter way through refreshAgain(). The request itself
 * is passed in as a function, and showPasswordResetSheet() supplies one that goes through the
 * state's sign-in area.
 */
#include "signin/password_reset_sheet.h"

#include "api/api_exception.h"
#include "signin/resend_cooldown.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/sign_in_area.h"
#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_text_button.h"
#include "widgets/app_text_field.h"
#include "widgets/field_error.h"
#include "widgets/modal_route.h"
#include "widgets/primary_button.h"
#include "widgets/styled_text.h"

#include <QApplication>
#include <QLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int resetMessageGap = 3;
constexpr int resetBodyGap = 14;
constexpr int resetLineGap = 10;
constexpr int resetButtonGap = 16;
constexpr int resetAgainGap = 6;

const QString resetArea = QStringLiteral("sign-in[reset]");

// No margins and no spacing, so the gaps in the sheet come from the constants above and the blocks
// can be nested without adding any.
QVBoxLayout* resetColumn(QWidget* holder) {
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

}  // namespace

// Builds both blocks at once and leaves the changing texts empty; the refresh() at the end fills
// them in and hides the sent block.
PasswordResetSheet::PasswordResetSheet(const QString& email, Request request, QWidget* parent)
    : QWidget(parent), request_(std::move(request)), cooldown_(new ResendCooldown(this)), action_(resetArea) {
    auto* content = new QWidget;
    QVBoxLayout* layout = resetColumn(content);
    title_ = new StyledText({}, [] { return AppText::headingSm(); }, true);
    layout->addWidget(title_);
    layout->addSpacing(resetMessageGap);
    message_ = new StyledText({}, [] { return AppText::bodyXs(); }, true);
    layout->addWidget(message_);
    layout->addSpacing(resetBodyGap);

    // Shared by the Enter key, the form's "Try again" and the main button, so all three pass the
    // same checks in send().
    const auto sendNow = [this] { send(); };

    form_ = new QWidget(content);
    QVBoxLayout* form = resetColumn(form_);
    AppTextField::Options field;
    field.hint = QStringLiteral("Email");
    field.onSubmitted = [sendNow](const QString&) { sendNow(); };
    email_ = new AppTextField(field, form_);
    email_->editor()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    email_->setText(email);
    form->addWidget(email_);
    // Its action can be fixed here because this line is shown for network failures alone;
    // sentLine_ also shows refusals, so refresh() adds and removes its action.
    formLine_ = new FieldError({}, QStringLiteral("Try again"), sendNow, form_);
    formLine_->layout()->setContentsMargins(0, resetLineGap, 0, 0);
    form->addWidget(formLine_);
    form->addSpacing(resetButtonGap);
    send_ = new PrimaryButton({}, sendNow, form_);
    form->addWidget(send_);
    layout->addWidget(form_);

    sent_ = new QWidget(content);
    QVBoxLayout* sent = resetColumn(sent_);
    sentLine_ = new FieldError({}, {}, {}, sent_);
    sentLine_->layout()->setContentsMargins(0, 0, 0, resetLineGap);
    sent->addWidget(sentLine_);
    done_ = new PrimaryButton(QStringLiteral("Done"), [this] {
        if (ModalRoute* route = ModalRoute::of(this)) route->close(true);
    }, sent_);
    sent->addWidget(done_);
    sent->addSpacing(resetAgainGap);
    // The button looks muted during the cooldown but is not disabled, so the tap has to test it.
    // The test sits here and not in send(), which leaves "Try again" free of the wait.
    again_ = new AppTextButton({}, [this] {
        if (!cooldown_->running()) send();
    }, sent_);
    sent->addWidget(again_, 0, Qt::AlignHCenter);
    different_ = new AppTextButton(QStringLiteral("Use a different email"), [this] { differentEmail(); }, sent_);
    different_->setColor(ColorRef(&AppColors::textMuted));
    sent->addWidget(different_, 0, Qt::AlignHCenter);
    layout->addWidget(sent_);

    connect(cooldown_, &ResendCooldown::changed, this, &PasswordResetSheet::refreshAgain);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(content, AppSheet::defaultPadding(), this));
    refresh();
}

// Brings the widgets in line with the fields and can be called after any change. Both message
// lines get the current error, and visibility decides which one is seen.
void PasswordResetSheet::refresh() {
    const bool sentState = sentTo_.has_value();
    title_->setText(sentState ? QStringLiteral("Check your email") : QStringLiteral("Reset your password"));
    message_->setText(sentState
                          ? QStringLiteral("Check your email for a link to choose a new password. It works once and lasts "
                                           "30 minutes, and choosing a new password signs out every device.")
                          : QStringLiteral("We email a link to choose a new password. Your cloud phones keep running while "
                                           "you sort this out."));
    form_->setVisible(!sentState);
    sent_->setVisible(sentState);

    // The form: the service's or the local refusal in the field, a failed send under it.
    email_->setError(!sentState && error_ && !networkError_ ? error_ : std::nullopt);
    formLine_->setMessage(error_.value_or(QString()));
    formLine_->setVisible(!sentState && error_ && networkError_);
    send_->setLabel(action_.busy() ? QStringLiteral("Sending…") : QStringLiteral("Send link"));
    send_->setEnabled(!action_.busy());

    // The sent state: a failed resend above "Done", retried from there only when nothing
    // reached the service.
    sentLine_->setMessage(error_.value_or(QString()));
    // Acts when the wanted state and the present one differ: a network error without a button adds
    // one, a button without a network error is removed. Otherwise an existing button is left as it
    // is.
    if (networkError_ != bool(sentLine_->actionButton())) {
        if (networkError_) sentLine_->setAction(QStringLiteral("Try again"), [this] { send(); });
        else sentLine_->setAction({}, {});
    }
    sentLine_->setVisible(sentState && error_);
    refreshAgain();
}

// Alone on each tick of the cooldown: the rest of the sheet stays as it is.
void PasswordResetSheet::refreshAgain() {
    // Sending takes precedence over the cooldown in the label; with 42 seconds left and nothing
    // under way it reads "Send again in 42s".
    const bool sending = action_.busy();
    const bool waiting = cooldown_->running() || sending;
    if (sending) again_->setLabel(QStringLiteral("Sending…"));
    else if (cooldown_->running()) again_->setLabel(QStringLiteral("Send again in %1s").arg(cooldown_->left()));
    else again_->setLabel(QStringLiteral("Send again"));
    again_->setColor(waiting ? ColorRef(&AppColors::textMuted) : ColorRef(&AppColors::accent));
}

// Serves the first send and each repeat. The address comes from the field in both states, since
// the hidden form keeps its text.
void PasswordResetSheet::send() {
    if (action_.busy()) return;
    const QString email = email_->text().trimmed();
    if (!email.contains(u'@')) {
        error_ = QStringLiteral("Enter the email you signed up with");
        // Marks the error as a local refusal, so refresh() puts it in the field and not on the
        // line with "Try again".
        networkError_ = false;
        refresh();
        return;
    }
    error_.reset();
    networkError_ = false;
    // The closure holds its own copies of the request and the address, so it does not reach back
    // into the sheet.
    action_.start([request = request_, email] { return request(email); },
                  [this, email] {
                      // The form is about to be hidden, so the focus is taken off its field first.
                      if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
                      sentTo_ = email;
                      cooldown_->start();
                      refresh();
                  },
                  [this](const ActionFailure& failure) {
                      error_ = failure.message;
                      // A failure that carries no service refusal counts as no network error, and
                      // so offers no retry.
                      networkError_ = failure.refusal && failure.refusal->isNetwork();
                      // The service counts its own wait: the button shows it again.
                      if (sentTo_ && failure.refusal && failure.refusal->isRateLimited()) cooldown_->start();
                      refresh();
                  });
    // Needed after start() so that the buttons show "Sending…" and the previous error disappears
    // at once.
    refresh();
}

// Returns to the form with the old address still in the field for editing. The cooldown ends with
// the sent state it belonged to, and the focus comes last because the field must be visible again
// to take it.
void PasswordResetSheet::differentEmail() {
    cooldown_->stop();
    sentTo_.reset();
    error_.reset();
    networkError_ = false;
    refresh();
    email_->editor()->setFocus(Qt::OtherFocusReason);
}

// Looks up the state once, before the wait, and keeps a QPointer to it, since the sheet can stay
// open for longer than the state exists.
QCoro::Task<> showPasswordResetSheet(QWidget* context, QString email) {
    const QPointer<AppState> state(&AppScope::read(context));
    const PasswordResetSheet::Request request = [state](QString address) -> QCoro::Task<> {
        // Thrown because a quiet return would count as a sent link and bring up "Check your
        // email".
        if (!state) throw StateDisposed();
        co_await state->signInArea().requestPasswordReset(std::move(address));
    };
    // Built before the wait: GCC 12 destroys a capturing lambda written inside co_await twice.
    const AppSheetRoute::Builder build = [email, request](QWidget* scope) {
        return new PasswordResetSheet(email, request, scope);
    };
    co_await showAppSheet(context, build);
}
