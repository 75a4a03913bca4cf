#include "signin/welcome_screen.h"

#include "signin/login_screen.h"
#include "signin/register_screen.h"
#include "signin/welcome_pager.h"
#include "signin/welcome_slides.h"
#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/content_column.h"
#include "theme/curves.h"
#include "util/clock.h"
#include "widgets/ambient_glow.h"
#include "widgets/app_text_button.h"
#include "widgets/brand_mark.h"
#include "widgets/navigator.h"
#include "widgets/page_name.h"
#include "widgets/press_scale.h"
#include "widgets/primary_button.h"
#include "widgets/scale_fade_effect.h"
#include "widgets/styled_text.h"
#include "widgets/tween.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr QMargins topRowPadding{24, 18, 16, 0};
constexpr int brandSize = 32;
constexpr int brandGap = 10;
constexpr int dotsPadding = 24;
constexpr QMargins bottomPadding{24, 16, 24, 14};   // 16.5 at the top: half a pixel to the dots
// The sign-in form's column, margins included: "Next" is as wide as "Sign in", not the window.
constexpr qreal actionsWidth = 440;
constexpr qreal primaryHeight = 52;
constexpr qreal primaryRadius = 14;
constexpr int haveAccountGap = 6;
constexpr QPoint glowOffset{-140, -180};
constexpr qreal dotHeight = 7;
constexpr qreal dotCurrentWidth = 22;
constexpr qreal dotOtherWidth = 7;
constexpr qreal dotRadius = 4;
constexpr qreal dotMargin = 3.5;
constexpr qreal dotTapSide = 34;
constexpr qreal dotFocusRadius = 7;

struct SlideText {
    const char* title;
    const char* text;
};
constexpr SlideText slideTexts[WelcomeScreen::slideCount] = {
    {"A real Android phone that never sleeps.",
     "Android, running on our hardware, in the cloud. Open it from any screen and it is right there: tap, type, "
     "scroll, install."},
    {"Still working at 4am.",
     "Close the app, shut the laptop, go to sleep. Downloads finish, games keep going, apps stay signed in."},
    {"Pay only for the days you use.",
     "A day, a week, a year. Extend when you like, and unused time comes back to your balance."},
};

}  // namespace

// One slide dot: a pill, wide and in the accent for the current slide.
class WelcomeDot : public PressScale {
public:
    WelcomeDot(int index, std::function<void()> tap, QWidget* parent)
        : PressScale(1.0, parent), grow_(new Tween(0, WelcomeScreen::fadeDuration, Curves::easeOutCubic(), this)) {
        setHoverFill(false);
        setMinimumTapSize(dotTapSide);
        setFocusRadius(dotFocusRadius);
        setFocusGap(0);
        setSemanticLabel(QStringLiteral("Slide %1 of %2").arg(index + 1).arg(WelcomeScreen::slideCount));
        setTapAction(std::move(tap));
        connect(grow_, &Tween::changed, this, qOverload<>(&QWidget::update));
    }

    void setCurrent(bool current, bool animate) {
        setSelected(current);
        grow_->animateTo(current ? 1 : 0, animate);
    }

protected:
    QSize faceSizeHint() const override {
        return QSize(int(std::ceil(dotCurrentWidth + 2 * dotMargin)), int(std::ceil(dotHeight + 2 * dotMargin)));
    }
    void paintFace(QPainter& p, const QRectF& face) override {
        const qreal t = grow_->value();
        const qreal width = dotOtherWidth + (dotCurrentWidth - dotOtherWidth) * t;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::lerp(AppColors::track(), AppColors::accent(), t));
        p.drawRoundedRect(QRectF(face.center().x() - width / 2, face.center().y() - dotHeight / 2, width, dotHeight),
                          dotRadius, dotRadius);
    }

private:
    Tween* grow_;
};

WelcomeScreen::WelcomeScreen(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    setAccessibleName(QStringLiteral("Welcome"));
    glow_ = new AmbientGlow(this);
    glow_->move(glowOffset);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* body = buildBody();
    layout->addWidget(besidePane() ? body : new PageName(body));
    glow_->lower();
    refresh();
    if (besidePane()) restartTimer();
}

WelcomeScreen::~WelcomeScreen() = default;

QWidget* WelcomeScreen::buildBody() {
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QHBoxLayout();
    top->setContentsMargins(topRowPadding);
    top->setSpacing(0);
    top->addWidget(new BrandMark(brandSize));
    top->addSpacing(brandGap);
    top->addWidget(new StyledText(QStringLiteral("Orvane Cloud"), &AppText::headingXs));
    top->addStretch(1);
    auto* skipHolder = new QWidget();
    auto* skipLayout = new QHBoxLayout(skipHolder);
    skipLayout->setContentsMargins(0, 0, 0, 0);
    skip_ = new AppTextButton(QStringLiteral("Skip"), [this] {
        if (skipShown_->target() > 0) toSignIn();
    });
    skip_->setColor(&AppColors::textSecondary);
    skipLayout->addWidget(skip_);
    skipFade_ = new ScaleFadeEffect(skipHolder);
    skipHolder->setGraphicsEffect(skipFade_);
    skipShown_ = new Tween(0, fadeDuration, Curves::easeOutCubic(), this);
    connect(skipShown_, &Tween::changed, this, [this] { skipFade_->setOpacity(skipShown_->value()); });
    skipFade_->setOpacity(0);
    top->addWidget(skipHolder);
    column->addLayout(top);

    QList<QWidget*> slides;
    const QList<WelcomeArt*> arts = {new FloatingPhoneArt(), new NeverSleepsArt(), new PayForDaysArt()};
    for (int i = 0; i < slideCount; ++i)
        slides << new WelcomeSlide(QString::fromUtf8(slideTexts[i].title), QString::fromUtf8(slideTexts[i].text), arts[i]);
    pager_ = new WelcomePager(slides, slideDuration);
    pager_->onSettled([this](int index) { settled(index); });
    column->addWidget(pager_, 1);

    auto* dots = new QHBoxLayout();
    dots->setContentsMargins(dotsPadding, 0, dotsPadding, 0);
    dots->setSpacing(0);
    dots->addStretch(1);
    for (int i = 0; i < slideCount; ++i) {
        auto* dot = new WelcomeDot(i, [this, i] { goTo(i); }, nullptr);
        dots_ << dot;
        dots->addWidget(dot);
    }
    dots->addStretch(1);
    column->addLayout(dots);

    auto* actions = new QWidget;
    auto* bottom = new QVBoxLayout(actions);
    bottom->setContentsMargins(bottomPadding);
    bottom->setSpacing(0);
    if (!besidePane()) {
        primary_ = new PrimaryButton(QStringLiteral("Next"), [this] { next(); });
        primary_->setButtonHeight(primaryHeight);
        primary_->setRadius(primaryRadius);
        bottom->addWidget(primary_);
        if (!isReplay()) {
            bottom->addSpacing(haveAccountGap);
            auto* haveAccount = new AppTextButton(QStringLiteral("I already have an account"), [this] { toSignIn(); });
            bottom->addWidget(haveAccount, 0, Qt::AlignHCenter);
        }
    }
    column->addWidget(new ContentColumn(actionsWidth, actions));
    for (int i = 0; i < dots_.size(); ++i) dots_[i]->setCurrent(i == current_, false);
    return body;
}

WelcomeSlide* WelcomeScreen::slide(int index) const {
    const auto slides = pager_->findChildren<WelcomeSlide*>(QString(), Qt::FindDirectChildrenOnly);
    return index >= 0 && index < slides.size() ? slides[index] : nullptr;
}

void WelcomeScreen::toSignIn() {
    if (besidePane()) return options_.onSignIn();
    Navigator* navigator = Navigator::of(parentWidget());
    if (!navigator) return;
    if (isReplay()) {
        navigator->pop();
        return;
    }
    // The welcome is a page itself or the whole of one (the entry's single-page layout).
    QWidget* page = this;
    while (page->parentWidget() && page->parentWidget() != navigator) page = page->parentWidget();
    navigator->replace(page, new LoginScreen(false));
}

void WelcomeScreen::toSignUp() {
    if (besidePane()) {
        if (options_.onSignUp) options_.onSignUp();
        return;
    }
    Navigator* navigator = Navigator::of(parentWidget());
    if (!navigator) return;
    if (isReplay()) {
        navigator->pop();
        return;
    }
    navigator->push(new RegisterScreen(true));
}

void WelcomeScreen::next() {
    if (current_ < slideCount - 1) pager_->animateTo(current_ + 1);
    else toSignUp();
}

void WelcomeScreen::goTo(int index) {
    pager_->animateTo(index);
    if (besidePane()) restartTimer();
}

void WelcomeScreen::restartTimer() {
    timer_.reset(Clock::current().createTimer());
    connect(timer_.get(), &ClockTimer::timeout, this, [this] {
        // A page view out of the window has nowhere to move.
        if (pager_->isVisible()) pager_->animateTo((current_ + 1) % slideCount);
    });
    timer_->start(autoAdvance);
}

void WelcomeScreen::settled(int index) {
    current_ = index;
    refresh();
}

void WelcomeScreen::refresh() {
    for (int i = 0; i < slideCount; ++i) {
        if (WelcomeSlide* s = slide(i)) s->setCurrent(i == current_);
        if (i < dots_.size()) dots_[i]->setCurrent(i == current_, isVisible());
    }
    const bool skipShown = current_ == 0 && !besidePane();
    skipShown_->animateTo(skipShown ? 1 : 0, isVisible());
    // Invisible, it takes no clicks and no focus.
    skip_->setAttribute(Qt::WA_TransparentForMouseEvents, !skipShown);
    skip_->setTabStop(skipShown);
    skip_->setSemantics(skipShown);
    if (primary_) primary_->setLabel(current_ == slideCount - 1 ? QStringLiteral("Get started") : QStringLiteral("Next"));
}

void WelcomeScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::pageOf(this));
}

void WelcomeScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    glow_->move(glowOffset);
}

void WelcomeScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    glow_->lower();
}
