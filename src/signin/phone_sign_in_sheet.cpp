/*
 * Shows a sign-in code with a countdown and polls the service until the request is settled. The
 * sheet is a small state machine: start() asks for a code, its answer moves the stage to waiting,
 * and from then on one timer redraws the countdown while another leads to the next poll. Each
 * stage change rebuilds the body from stage_, start_ and failure_, so those must be set before
 * setStage is called. A generation number taken at each start lets late callbacks see that they
 * belong to an older code.
 */
#include "signin/phone_sign_in_sheet.h"

#include "api/api_exception.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/sign_in_area.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/clock.h"
#include "util/detach.h"
#include "widgets/after_frame.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_text_button.h"
#include "widgets/modal_route.h"
#include "widgets/primary_button.h"
#include "widgets/qr_code_view.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int phoneStartingHeight = 220;
constexpr int phoneQrSide = 200;
constexpr int phoneGap = 16;
constexpr qreal phoneCodeSize = 30;
constexpr qreal phoneCodeSpacing = 3;
constexpr qreal phoneCodeLine = 38;
constexpr qreal phoneSpinnerSize = 28;
constexpr qreal phoneProblemIcon = 18;
const QString phoneArea = QStringLiteral("sign-in[phone]");

AppTextStyle codeStyle() {
    return AppText::monoStyle(700, phoneCodeSize, phoneCodeLine, &AppColors::textPrimary, phoneCodeSpacing);
}

}  // namespace

// The "Expires in" line, redrawn by every tick.
class PhoneSignInSheet::Countdown final : public StyledText {
public:
    // Reads the sheet's countdown while being built, so the expiry time must already be set by
    // then.
    explicit Countdown(const PhoneSignInSheet* sheet)
        : StyledText(QString(), [] { return AppText::caption().withColor(AppColors::textMuted()); }), sheet_(sheet) {
        setAlignment(Qt::AlignHCenter);
        refresh();
    }
    void refresh() { setText(QStringLiteral("Expires in ") + sheet_->countdown()); }

private:
    const PhoneSignInSheet* sheet_;
};

PhoneSignInSheet::PhoneSignInSheet(std::function<void()> onSignedIn, QWidget* parent)
    : QWidget(parent), onSignedIn_(std::move(onSignedIn)), startAction_(phoneArea) {
    setAccessibleName(QStringLiteral("Sign in with your phone"));
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new StyledText(QStringLiteral("Sign in with your phone"), [] { return AppText::headingSm(); }, true));
    layout->addSpacing(phoneGap);
    bodyLayout_ = new QVBoxLayout;
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bodyLayout_);
    layout->addSpacing(phoneGap / 2);
    cancel_ = new AppTextButton(QStringLiteral("Cancel"), [this] { closeSheet(); });
    layout->addWidget(cancel_, 0, Qt::AlignHCenter);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(column, AppSheet::defaultPadding(), this));
    // stage_ begins as starting, so this puts up the spinner before any request has been made. The
    // request itself waits for the first show and one frame more.
    rebuildBody();
    AppScope::onFirstShow(this, [this] {
        // The button paints; the sheet itself is covered by its card.
        afterNextFrame(cancel_, life_.guard([this] { start(); }));
    });
}

PhoneSignInSheet::~PhoneSignInSheet() { stopTimers(); }

QString PhoneSignInSheet::countdown() const {
    if (!expiresAt_) return {};
    // Clamped at zero, so the line rests at "0:00" during the grace period instead of going
    // negative. With 65 seconds left, 65 / 60 and 65 % 60 give "1:05"; the seconds are padded to
    // two digits.
    const qint64 left = std::max<qint64>(0, Clock::current().now().secsTo(*expiresAt_));
    return QStringLiteral("%1:%2").arg(left / 60).arg(left % 60, 2, 10, QLatin1Char('0'));
}

void PhoneSignInSheet::closeSheet() {
    if (ModalRoute* route = ModalRoute::of(this)) route->close();
}

void PhoneSignInSheet::stopTimers() {
    delete pollTimer_;
    pollTimer_ = nullptr;
    delete ticker_;
    ticker_ = nullptr;
}

void PhoneSignInSheet::setStage(Stage stage) {
    stage_ = stage;
    rebuildBody();
}

void PhoneSignInSheet::start() {
    // Both callbacks below capture this number and give up if generation_ has moved on, so an
    // answer to an earlier request can't overwrite the newer code.
    const quint64 generation = ++generation_;
    stopTimers();
    start_.reset();
    // Cleared so that a later failure without a message of its own falls back to the plain text,
    // not to the last attempt's message.
    failure_.clear();
    expiresAt_.reset();
    setStage(Stage::starting);
    startAction_.start([this] { return AppScope::read(this).signInArea().startDeviceLogin(); },
                       [this, generation](ApiDeviceLoginStart answer) {
                           if (generation != generation_) return;
                           const QDateTime now = Clock::current().now();
                           start_ = answer;
                           // The raw JSON is checked because a missing or null interval must give
                           // the 2 second default. A value that is present is used, but raised to
                           // at least 1 second: 0 becomes 1, and 5 stays 5.
                           const QJsonValue interval = answer.json().value(QLatin1String("poll_interval_seconds"));
                           pollInterval_ = interval.isUndefined() || interval.isNull() ? defaultPollInterval : answer.pollInterval();
                           pollInterval_ = std::max(pollInterval_, minimumPollInterval);
                           const std::optional<QDateTime> expires = answer.expiresAt();
                           // An expiry that is absent or already past by this computer's clock,
                           // for instance when that clock runs ahead, is replaced by 120 seconds
                           // from now. Otherwise the code would be treated as expired almost as
                           // soon as it appeared.
                           expiresAt_ = expires && *expires > now ? *expires : now.addSecs(fallbackLifetime.count());
                           // Must follow the assignments to start_ and expiresAt_: building the
                           // waiting body reads the code, the link and the countdown at once.
                           setStage(Stage::waiting);
                           ticker_ = Clock::current().createTimer(this);
                           connect(ticker_, &ClockTimer::timeout, this, [this] { onTick(); });
                           ticker_->start(tick);
                           schedule(generation);
                       },
                       [this, generation](const ActionFailure& failure) {
                           if (generation != generation_) return;
                           // A service that lacks this route can't be helped by trying again, so
                           // that stage offers no button. Other failures keep their message and
                           // get "Try again".
                           if (failure.refusal && failure.refusal->isRouteMissing()) {
                               setStage(Stage::unavailable);
                           } else {
                               failure_ = failure.message;
                               setStage(Stage::failed);
                           }
                       });
}

// Arms a single poll, one interval from now. It is called again only after an answer has been
// handled, so polls of one generation don't overlap and a slow answer delays the next request. The
// first poll also waits a full interval after the code arrives.
void PhoneSignInSheet::schedule(quint64 generation) {
    delete pollTimer_;
    pollTimer_ = Clock::current().createTimer(this);
    pollTimer_->setSingleShot(true);
    connect(pollTimer_, &ClockTimer::timeout, this, [this, generation] { detach(pollOnce(generation), phoneArea); });
    pollTimer_->start(pollInterval_);
}

QCoro::Task<> PhoneSignInSheet::pollOnce(quint64 generation) {
    // The timer may belong to an older code, and start_ is dereferenced in the request below, so
    // both are checked before anything is sent.
    if (generation != generation_ || !start_) co_return;
    // The sheet can be closed and destroyed while the request is pending. After the wait, members
    // may be touched only once this pointer has been checked; the state has its own guard for the
    // same reason.
    QPointer guard(this);
    // Held apart from the sheet: an approval is reported even when the sheet has gone.
    const std::function<void()> signedIn = onSignedIn_;
    AppState& state = AppScope::read(this);
    const QPointer<AppState> stateGuard(&state);
    DeviceLoginStatus status = DeviceLoginStatus::pending;
    try {
        status = co_await state.signInArea().pollDeviceLogin(*start_);
    } catch (const ApiException& error) {
        if (!guard || generation != generation_) co_return;
        if (error.isSlowDown()) {
            // The longer interval lasts until the next start: two such answers take 2 seconds to 7
            // and then to 12.
            pollInterval_ += slowDownStep;
            schedule(generation);
        } else if (error.isRequestExpired() || error.isNotFound()) {
            // A request the service no longer knows is shown as expired, since the remedy is the
            // same: ask for a new code.
            expire();
        } else if (error.isRouteMissing()) {
            stopTimers();
            setStage(Stage::unavailable);
        } else if (stateGuard && !stateGuard->signInArea().holdsSession() && (error.retryable() || error.isUnanswered())) {
            schedule(generation);
        } else {
            stopTimers();
            failure_ = error.message();
            setStage(Stage::failed);
        }
        co_return;
    } catch (const std::exception& error) {
        // Logged before the guard, so the failure leaves a trace even if the sheet has closed.
        // failure_ is still empty here, which makes the body show the plain failure text.
        qWarning().noquote() << QStringLiteral("sign-in with phone: polling failed (%1)").arg(QString::fromUtf8(error.what()));
        if (!guard || generation != generation_) co_return;
        stopTimers();
        setStage(Stage::failed);
        co_return;
    }
    // Deliberately tested before the generation check further down, so an approval of an older
    // code still counts. Only the timers and the closing need the sheet; the callback is run from
    // the local copy.
    if (status == DeviceLoginStatus::approved) {
        if (guard) {
            stopTimers();
            closeSheet();
        }
        if (signedIn) signedIn();
        co_return;
    }
    if (!guard || generation != generation_) co_return;
    if (status == DeviceLoginStatus::denied) {
        stopTimers();
        setStage(Stage::denied);
        co_return;
    }
    // Neither approved nor denied means still pending, so the cycle goes on.
    schedule(generation);
}

void PhoneSignInSheet::onTick() {
    // secsTo counts the seconds since expiry: at 10 polling still goes on, at 11 the code is given
    // up. The grace leaves room for an approval made at the last moment to be picked up.
    if (expiresAt_ && expiresAt_->secsTo(Clock::current().now()) > expiryGrace.count()) {
        expire();
        return;
    }
    if (countdown_) countdown_->refresh();
}

void PhoneSignInSheet::expire() {
    stopTimers();
    setStage(Stage::expired);
}

// An empty buttonLabel leaves the button out. When there is one, it always starts over with a new
// code, whatever its wording.
QWidget* PhoneSignInSheet::problem(const QString& text, const QString& buttonLabel) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(phoneGap);
    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    line->addWidget(new AppIcon(AppIcons::exclaim, phoneProblemIcon, &AppColors::warning), 0, Qt::AlignTop);
    line->addWidget(new StyledText(text, [] { return AppText::body(); }, true), 1);
    layout->addLayout(line);
    if (!buttonLabel.isEmpty()) {
        layout->addWidget(new PrimaryButton(buttonLabel, [this] { start(); }));
    }
    return box;
}

void PhoneSignInSheet::rebuildBody() {
    if (body_) {
        // Hidden at once but deleted later: the rebuild may have been started by a button inside
        // this very body, whose click handler is still running.
        body_->hide();
        body_->deleteLater();
    }
    // The old countdown line goes away with the old body, so the pointer is cleared before a tick
    // could use it. Only the waiting stage sets it again.
    countdown_ = nullptr;
    QWidget* body = nullptr;
    if (stage_ == Stage::starting) {
        body = new QWidget;
        body->setFixedHeight(phoneStartingHeight);
        auto* layout = new QVBoxLayout(body);
        layout->addWidget(new Spinner(phoneSpinnerSize), 0, Qt::AlignCenter);
    } else if (stage_ == Stage::waiting && start_) {
        body = new QWidget;
        auto* layout = new QVBoxLayout(body);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(phoneGap);
        layout->addWidget(new StyledText(QStringLiteral("Open Orvane Cloud on your phone, go to Account, then Sign in on a "
                                                        "computer, and scan this."),
                                         [] { return AppText::bodySm(); }, true));
        // Without a link there is nothing to encode, and the code below can still be typed by
        // hand.
        if (!start_->verificationUrl().isEmpty())
            layout->addWidget(new QrCodeView(start_->verificationUrl(), phoneQrSide), 0, Qt::AlignHCenter);
        auto* code = new StyledText(start_->userCode(), [] { return codeStyle(); });
        code->setAlignment(Qt::AlignHCenter);
        code->setAccessibleName(QStringLiteral("Sign-in code"));
        code->setAccessibleDescription(start_->userCode());
        layout->addWidget(code);
        countdown_ = new Countdown(this);
        layout->addWidget(countdown_);
    } else if (stage_ == Stage::denied) {
        body = problem(QStringLiteral("Your phone refused this sign-in."), QStringLiteral("Show a new code"));
    } else if (stage_ == Stage::expired) {
        body = problem(QStringLiteral("This code has expired."), QStringLiteral("Show a new code"));
    } else if (stage_ == Stage::unavailable) {
        body = problem(QStringLiteral("Signing in with your phone isn't available yet."), QString());
    } else {
        body = problem(failure_.isEmpty() ? plainFailureText() : failure_, QStringLiteral("Try again"));
    }
    body_ = body;
    bodyLayout_->addWidget(body);
}

QCoro::Task<> showPhoneSignInSheet(QWidget* context, std::function<void()> onSignedIn) {
    // Built before the wait: a capturing lambda written inside co_await is destroyed twice by GCC 12.
    const AppSheetRoute::Builder build = [onSignedIn](QWidget* scope) { return new PhoneSignInSheet(onSignedIn, scope); };
    // build is a local of this coroutine, so it stays alive for as long as the wait lasts.
    co_await showAppSheet(context, build);
}
