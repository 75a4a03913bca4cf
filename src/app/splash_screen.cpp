#include "app/splash_screen.h"

#include "account/profile_screen.h"
#include "account/security_screen.h"
#include "auth/pending_prompt.h"
#include "shell/app_shell.h"
#include "signin/entry_screen.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "storage/local_store.h"
#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/curves.h"
#include "theme/reduced_motion.h"
#include "util/clock.h"
#include "util/detach.h"
#include "util/shared_completion.h"
#include "util/time_bound.h"
#include "widgets/after_frame.h"
#include "widgets/brand_mark.h"
#include "widgets/navigator.h"
#include "widgets/scale_fade_effect.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"

#include <QDebug>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace {

const QString splashArea = QStringLiteral("splash");
const QString twoFactorKind = QStringLiteral("login_2fa");
const QString emailChangeKind = QStringLiteral("email_change");

// Whether a session became active; any failure counts as none.
QCoro::Task<bool> restoreQuietly(QPointer<AppState> state) {
    if (!state) co_return false;
    try {
        co_return co_await state->tryRestore();
    } catch (...) {
        qInfo().noquote() << QStringLiteral("splash: restore failed: ") + describeException(std::current_exception());
        co_return false;
    }
}

// Whether a session is active: the one already there, or one restored within the limit.
QCoro::Task<bool> restoredWithinLimit(QPointer<AppState> state) {
    if (state && state->signedIn()) co_return true;
    // The restore runs on after the limit; what it does then leads nowhere from here.
    co_return (co_await withinTime(restoreQuietly(state), SplashScreen::restoreLimit)).value_or(false);
}

// The prompt stored to be resumed, if any.
QCoro::Task<std::optional<PendingPrompt>> pendingPrompt() {
    try {
        co_return co_await PendingPromptStore::instance().read();
    } catch (...) {
        // The splash must leave whatever the secure store does. The failure's text is not
        // logged: it may quote the stored prompt, which carries codes and secrets.
        qWarning().noquote() << QStringLiteral("splash: pending prompt unreadable, none resumed");
        co_return std::nullopt;
    }
}

}  // namespace

SplashScreen::SplashScreen(QWidget* parent)
    : QWidget(parent),
      createdMs_(Clock::current().nowMs()),
      brand_(new QWidget(this)),
      brandEffect_(new ScaleFadeEffect(brand_)),
      spinner_(new Spinner(spinnerSize, &AppColors::accent, ColorRef(&AppColors::trackStrong), this)),
      spinnerEffect_(new ScaleFadeEffect(spinner_)) {
    setAccessibleName(productName);
    auto* column = new QVBoxLayout(brand_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(markGap);
    column->addWidget(new BrandMark(markSize), 0, Qt::AlignHCenter);
    auto* title = new StyledText(productName, [] { return AppText::title().withHeight(1.0); });
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title, 0, Qt::AlignHCenter);
    brand_->setGraphicsEffect(brandEffect_);

    if (!ReducedMotion::enabled()) {
        entranceAnimation_ = new QVariantAnimation(this);
        entranceAnimation_->setDuration(int(entrance.count()));
        entranceAnimation_->setStartValue(0.0);
        entranceAnimation_->setEndValue(1.0);
        const auto apply = [this](const QVariant& value) {
            const qreal t = value.toReal();
            brandEffect_->setOpacity(t);
            const qreal eased = Curves::easeOutCubic().valueForProgress(t);
            brandEffect_->setScale(entranceStartScale + (1 - entranceStartScale) * eased);
        };
        apply(0.0);
        connect(entranceAnimation_, &QVariantAnimation::valueChanged, this, apply);
        entranceAnimation_->start();
    }

    spinner_->setGraphicsEffect(spinnerEffect_);
    spinner_->hide();
    spinnerTimer_ = Clock::current().createTimer(this);
    spinnerTimer_->setSingleShot(true);
    connect(spinnerTimer_, &ClockTimer::timeout, this, &SplashScreen::showSpinner);
    spinnerTimer_->start(spinnerDelay);

    afterNextFrame(this, [this] { leave(); });
}

SplashScreen::~SplashScreen() {
    if (spinnerTimer_) spinnerTimer_->stop();
}

void SplashScreen::showSpinner() {
    spinner_->show();
    place();
    if (ReducedMotion::enabled()) return;
    auto* fade = new QVariantAnimation(spinner_);
    fade->setDuration(int(spinnerFade.count()));
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    spinnerEffect_->setOpacity(0);
    connect(fade, &QVariantAnimation::valueChanged, spinnerEffect_,
            [effect = spinnerEffect_](const QVariant& value) { effect->setOpacity(value.toReal()); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void SplashScreen::resizeEvent(QResizeEvent*) { place(); }

void SplashScreen::place() {
    const QSize brandSize = brand_->sizeHint();
    const QPoint middle(width() / 2, height() / 2 - lift);
    brand_->setGeometry(QRect(QPoint(middle.x() - brandSize.width() / 2, middle.y() - brandSize.height() / 2), brandSize));
    const QSize spin = spinner_->sizeHint();
    spinner_->setGeometry((width() - spin.width()) / 2, height() - spinnerBottom - spin.height(), spin.width(), spin.height());
}

void SplashScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::pageOf(this));
    // Alignment units: the centre is offset by half sizes, the radius measured on the shorter side.
    const QPointF centre(width() / 2.0, height() / 2.0 * (1 + glowCentreY));
    QRadialGradient glow(centre, glowRadius * std::min(width(), height()));
    const QColor accent = AppColors::accent();
    glow.setColorAt(0, AppColors::withAlpha(accent, glowAlpha));
    glow.setColorAt(1, AppColors::withAlpha(accent, 0));
    p.fillRect(rect(), glow);
}

QCoro::Task<> SplashScreen::whileShown(std::chrono::milliseconds delay) {
    auto done = std::make_shared<SharedCompletion<void>>();
    const QPointer<ClockTimer> timer = Clock::current().createTimer(this);
    timer->setSingleShot(true);
    connect(timer, &ClockTimer::timeout, timer, [done] { done->complete(); });
    // A wait that outlived the splash would hold the leaving work until the clock went.
    connect(timer, &QObject::destroyed, [done] { done->complete(); });
    timer->start(delay);
    co_await done->future();
    if (timer) timer->deleteLater();
}

void SplashScreen::leave() {
    life_.start(restoredWithinLimit(&AppScope::read(this)), splashArea, [this](bool restored) {
        life_.start(pendingPrompt(), splashArea,
                    [this, restored](std::optional<PendingPrompt> prompt) { arrive(restored, std::move(prompt)); });
    });
}

void SplashScreen::arrive(bool restored, std::optional<PendingPrompt> prompt) {
    Navigator* navigator = Navigator::of(this);
    if (!navigator || navigator->top() != this) return;

    if (restored) {
        // Going now: the spinner's time never comes, even while the next page fades in over us.
        spinnerTimer_->stop();
        if (prompt && prompt->kind != twoFactorKind) {
            const bool profile = prompt->kind == emailChangeKind;
            navigator->replaceAll(new AppShell(3), Navigator::Transition::fade);
            if (profile) {
                navigator->push(new ProfileScreen(prompt));
            } else {
                navigator->push(new SecurityScreen(prompt));
            }
            return;
        }
        if (prompt) detach(PendingPromptStore::instance().clear(), splashArea);
        navigator->replaceAll(new AppShell(0), Navigator::Transition::fade);
        return;
    }

    const qint64 shownMs = Clock::current().nowMs() - createdMs_;
    if (shownMs >= minimumShown.count()) return toEntry(std::move(prompt));
    life_.start(whileShown(std::chrono::milliseconds(minimumShown.count() - shownMs)), splashArea,
                [this, prompt = std::move(prompt)]() mutable { toEntry(std::move(prompt)); });
}

void SplashScreen::toEntry(std::optional<PendingPrompt> prompt) {
    if (prompt && prompt->kind != twoFactorKind) {
        detach(PendingPromptStore::instance().clear(), splashArea);
        prompt.reset();
    }
    if (prompt) return enter(std::move(prompt), true);
    life_.start(LocalStore::read(LocalStore::onboardingSeen), splashArea, [this](const std::optional<QString>& seen) {
        enter(std::nullopt, seen && !seen->isEmpty());
    });
}

void SplashScreen::enter(std::optional<PendingPrompt> prompt, bool onboardingSeen) {
    Navigator* navigator = Navigator::of(this);
    if (!navigator || navigator->top() != this) return;
    spinnerTimer_->stop();
    navigator->replaceAll(new EntryScreen(prompt, onboardingSeen), Navigator::Transition::fade);
}
