/*
 * Takes one phone's page through setting up, ready and failed. The constructor builds the
 * setting-up and ready parts once; the first show subscribes to session and phone changes, does
 * the first build and asks for provisioning a frame later. From then on rebuild() alone chooses
 * the layout: a recorded failure or a missing phone brings up the failure body, otherwise the
 * ready flag picks artwork, titles and boxes. That flag comes from the provisioning callback, not
 * from the progress value, which moves only the step lines. Leaving sets its own flag before going
 * home, so a late callback no longer turns the page.
 */
#include "phones/provisioning_screen.h"

#include "shell/app_shell.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "viewer/viewer_screen.h"
#include "widgets/after_frame.h"
#include "widgets/announce.h"
#include "widgets/app_text_button.h"
#include "widgets/device_artwork.h"
#include "widgets/haptics.h"
#include "widgets/page_opening.h"
#include "widgets/primary_button.h"
#include "widgets/press_scale.h"
#include "widgets/styled_text.h"

#include <QCloseEvent>
#include <QPainter>
#include <QPointer>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString provisioningArea = QStringLiteral("provisioning");
constexpr int lineGap = 10;
constexpr int stepGap = 15;
constexpr int stepsWidth = 280;
constexpr int notNowGap = 10;
constexpr int readyBottom = 30;
constexpr int noteBottom = 44;
constexpr qreal notePress = 0.97;
constexpr qreal noteSize = 12.5;
constexpr qreal noteLineHeight = 1.36;
constexpr qreal settingUpLineSize = 13;
constexpr qreal settingUpLineHeight = 19;
constexpr int stepCount = 4;

// The title and the line under it, as one block that cross-fades as a whole.
class TitleBlock final : public QWidget {
public:
    // Both texts can wrap, so the block declares height-for-width; its height then follows the
    // width it is given instead of a fixed hint.
    TitleBlock(const QString& title, const QString& line, StyledText::Style titleStyle, StyledText::Style lineStyle)
        : title_(provisioning::linedText(title, std::move(titleStyle))), line_(provisioning::linedText(line, std::move(lineStyle))) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(title_);
        layout->addSpacing(lineGap);
        layout->addWidget(line_);
    }
    StyledText* title() const { return title_; }
    StyledText* line() const { return line_; }

private:
    StyledText* title_;
    StyledText* line_;
};

QString readyLine(const RozorOdive& phone) { return phone.name + QStringLiteral(" · ") + phone.region.zone; }

// A widget rather than layout spacing, because applyScale() changes its height later. The width of
// 1 only keeps it from widening the column.
QWidget* gap(int height) {
    auto* widget = new QWidget;
    widget->setFixedSize(1, height);
    return widget;
}

}  // namespace

ProvisioningScreen::ProvisioningScreen(QString deviceId, QWidget* parent)
    : QWidget(parent), deviceId_(std::move(deviceId)), frame_(new provisioning::Frame(this)), art_(new provisioning::CrossFade(artworkFade)),
      titles_(new provisioning::CrossFade(titleFade)) {
    setAccessibleName(settingUpName);
    // Provisional: the page may not lie in its final window yet, so applyScale() settles the size
    // class on show and on resize.
    scale_ = provisioning::Scale::of(this);
    art_->swap(new provisioning::Device(scale_));
    titles_->swap(titleBlock(false, settingUpLine));
    artGap_ = gap(scale_.sectionGap());
    titleGap_ = gap(scale_.sectionGap());

    stepBox_ = new QWidget;
    stepBox_->setMaximumWidth(stepsWidth);
    auto* stepLayout = new QVBoxLayout(stepBox_);
    stepLayout->setContentsMargins(0, 0, 0, 0);
    // Each check mark has a bleed of 2 above and below its disc, so 15 - 2 × 2 = 11 of spacing
    // leaves 15 between the discs.
    stepLayout->setSpacing(stepGap - 2 * provisioning::CheckCircle::bleed);
    for (const QString& label : stepLabels) {
        auto* line = new provisioning::StepLine(label);
        steps_.append(line);
        stepLayout->addWidget(line);
    }

    readyBox_ = new QWidget;
    auto* readyLayout = new QVBoxLayout(readyBox_);
    readyLayout->setContentsMargins(0, 0, 0, readyBottom);
    readyLayout->setSpacing(0);
    open_ = new PrimaryButton(QStringLiteral("Open Phone"), [this] { openPhone(); });
    open_->setButtonHeight(provisioning::buttonHeight);
    open_->setFullWidth(true);
    readyLayout->addWidget(open_);
    readyLayout->addSpacing(notNowGap);
    notNow_ = new AppTextButton(QStringLiteral("Not now"), [this] { leave(); });
    notNow_->setColor(&AppColors::textSecondary);
    readyLayout->addWidget(notNow_, 0, Qt::AlignHCenter);
    // Starts hidden to match shownReady_ being false; rebuild() changes the boxes only when the
    // two flags differ.
    readyBox_->hide();

    noteBox_ = new QWidget;
    auto* noteLayout = new QVBoxLayout(noteBox_);
    noteLayout->setContentsMargins(0, 0, 0, noteBottom);
    note_ = new PressScale(notePress);
    note_->setContent(provisioning::linedText(leaveNote, [] {
        return AppText::interfaceStyle(400, noteSize, noteSize * noteLineHeight, &AppColors::textMuted);
    }));
    note_->setSemanticLabel(leaveNote);
    note_->setTapAction([this] { leave(); });
    noteLayout->addWidget(note_, 0, Qt::AlignHCenter);

    // The weights 2 and 3 place the content above the middle of a tall page: of 200 spare pixels,
    // 80 go above it and 120 below.
    frame_->addFlexible(2);
    // The empty alignment replaces the frame's default horizontal centring; the cross-fade centres
    // its view within its own box.
    frame_->addWidget(art_, {});
    frame_->addWidget(artGap_);
    frame_->addWidget(titles_, {});
    frame_->addWidget(titleGap_);
    frame_->addWidget(stepBox_);
    frame_->addFlexible(3);
    frame_->addWidget(readyBox_, {});
    frame_->addWidget(noteBox_, {});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
    AppScope::onFirstShow(this, [this] {
        // Its first picture is built at the scale it is shown at.
        applyScale();
        // Must be set before the first rebuild(), which returns at once without it.
        watching_ = true;
        AppScope::of(this, StatePart::session | StatePart::phones, [this] { rebuild(); });
        rebuild();
        // Waits a frame so that the page is built and shown before provisioning is asked for. The
        // guard ties the callback to the page's lifetime.
        afterNextFrame(this, life_.guard([this] { startWatch(); }));
    });
}

ProvisioningScreen::~ProvisioningScreen() = default;

// Rounds down to whole quarters: 0.5 gives 2, 0.9 gives 3 (from 3.6), and 1.0 gives 4, which is
// clamped to 3 so that the last step stays current until the page turns ready. NaN, infinities and
// anything not above zero give 0. Clamping before the conversion keeps an oversized value from
// overflowing the int.
int ProvisioningScreen::finishedSteps(double progress) {
    if (!std::isfinite(progress) || progress <= 0) return 0;
    return int(std::clamp(std::floor(progress * stepCount), 0.0, double(stepCount - 1)));
}

QWidget* ProvisioningScreen::artwork() const { return art_->current(); }

// The static cast holds because only titleBlock() results are ever swapped into titles_; putting
// another kind of widget there would break this and subLine().
StyledText* ProvisioningScreen::title() const {
    auto* block = static_cast<TitleBlock*>(titles_->current());
    return block ? block->title() : nullptr;
}

StyledText* ProvisioningScreen::subLine() const {
    auto* block = static_cast<TitleBlock*>(titles_->current());
    return block ? block->line() : nullptr;
}

// The title's style reads scale_ each time it is called, so a change of size class needs no new
// block. It captures the page, which must therefore outlive the block.
QWidget* ProvisioningScreen::titleBlock(bool ready, const QString& line) {
    StyledText::Style lineStyle = ready ? StyledText::Style([] { return AppText::bodyXs(); }) : StyledText::Style([] {
        return AppText::interfaceStyle(400, settingUpLineSize, settingUpLineHeight, &AppColors::textSecondary);
    });
    return new TitleBlock(ready ? readyTitle : settingUpTitle, line, [this] { return scale_.titleStyle(); },
                          std::move(lineStyle));
}

void ProvisioningScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyScale();
}

void ProvisioningScreen::startWatch() {
    // Readiness may arrive after the user has left but before the page is destroyed; left_ then
    // keeps it from giving haptic feedback or rebuilding.
    AppScope::read(this).phones().provision(deviceId_, life_.guard([this] {
        if (!left_) becomeReady();
    }));
}

void ProvisioningScreen::becomeReady() {
    Haptics::impact(HapticImpact::medium);
    ready_ = true;
    rebuild();
}

// Runs on each session or phones change and when readiness arrives, so it must be repeatable:
// fades start only on a real change of layout, and the rest is updated in place.
void ProvisioningScreen::rebuild() {
    if (!watching_) return;
    const AppState& state = AppScope::read(this);
    const RozorOdive* phone = state.phones().deviceOrNull(deviceId_);
    const auto& failures = state.phones().provisionFailures();
    const auto failure = failures.constFind(deviceId_);
    // Remembered while the record exists, since the failure view may need the name after the phone
    // is gone.
    if (phone) deviceName_ = phone->name;

    // A recorded failure wins even while the phone is still listed, and also over ready_.
    if (failure != failures.cend() || !phone) {
        QString name = failure != failures.cend() ? failure->deviceName : QString();
        if (name.isEmpty()) name = deviceName_.value_or(fallbackName);
        // The remembered name can itself be an empty string, which value_or() lets through, hence
        // the second check.
        if (name.isEmpty()) name = fallbackName;
        // A phone that vanished without a word was taken away.
        const bool removed = failure != failures.cend() ? failure->removed : true;
        showFailure(name, removed);
        // The title's hard line break becomes a space so that it reads as one phrase when spoken.
        return setPageName(provisioning::FailedBody::titleFor(name, removed).replace(u'\n', u' '));
    }
    setPageName(ready_ ? readyName : settingUpName);
    // A list load may miss a phone this new for a moment; it is back.
    if (isFailed()) {
        failed_->hide();
        frame_->show();
        update();
    }

    // Compares with what is on show, not with the last call; without this each state change would
    // restart both fades.
    if (ready_ != shownReady_) {
        shownReady_ = ready_;
        if (ready_) {
            art_->swap(provisioning::readyArtwork(scale_));
        } else {
            art_->swap(new provisioning::Device(scale_));
        }
        titles_->swap(titleBlock(ready_, ready_ ? readyLine(*phone) : settingUpLine));
        stepBox_->setVisible(!ready_);
        readyBox_->setVisible(ready_);
        noteBox_->setVisible(!ready_);
    }
    if (ready_) {
        StyledText* line = subLine();
        // A rename or a new zone changes the text in place, without a fade; the comparison skips
        // needless updates.
        if (line && line->text() != readyLine(*phone)) line->setText(readyLine(*phone));
        return;
    }
    // Progress 0.6 gives 2 finished: steps 0 and 1 are done, 2 is current and 3 waits. As the
    // result is at most 3, one of the four lines is always current.
    const int finished = finishedSteps(phone->setUpProgress);
    for (int i = 0; i < steps_.size(); ++i) {
        steps_[i]->setState(i < finished    ? provisioning::StepLine::State::done
                            : i == finished ? provisioning::StepLine::State::current
                                            : provisioning::StepLine::State::waiting);
    }
}

// The body is made on the first failure and kept, sharing the outer layout with frame_; one of the
// two is hidden so that the other fills the page. Later calls still pass on the name and the
// removed flag, which can change while it shows.
void ProvisioningScreen::showFailure(const QString& name, bool removed) {
    if (!failed_) {
        failed_ = new provisioning::FailedBody(deviceId_, name, removed, this);
        layout()->addWidget(failed_);
    }
    failed_->setFailure(name, removed);
    // isHidden() tells whether the widget itself was hidden, so the check also holds while the
    // whole window is not visible.
    if (frame_->isHidden() && !failed_->isHidden()) return;
    frame_->hide();
    failed_->show();
    update();
}

void ProvisioningScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyScale();
}

// The window crossed the large size: artwork, gaps and titles follow without a fade.
void ProvisioningScreen::applyScale() {
    const provisioning::Scale scale = provisioning::Scale::of(this);
    // Resizes are frequent, but only crossing the size limits changes anything here.
    if (scale.large == scale_.large) return;
    scale_ = scale;
    // The view on show is either the busy artwork or, once ready, the lit one. For the lit one
    // only width and height are replaced, leaving its other inputs as they were.
    if (auto* busy = qobject_cast<provisioning::Device*>(art_->current())) {
        busy->setScale(scale);
    } else if (auto* lit = qobject_cast<DeviceArtwork*>(art_->current())) {
        DeviceArtwork::Inputs inputs = lit->inputs();
        inputs.width = scale.artwork().width();
        inputs.height = scale.artwork().height();
        lit->setInputs(inputs);
    }
    artGap_->setFixedHeight(scale.sectionGap());
    titleGap_->setFixedHeight(scale.sectionGap());
    // The title's style already yields the new size; this makes the layouts ask for its size
    // again.
    if (StyledText* t = title()) t->updateGeometry();
    art_->updateGeometry();
    titles_->updateGeometry();
}

void ProvisioningScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::pageOf(this));
    if (isFailed()) return;
    // At a height of 800 the centre lies at 400 × 0.76 = 304, above the middle. On a page 400 wide
    // the radius is 0.85 × 400 = 340.
    const QPointF centre(width() / 2.0, height() / 2.0 * (1 + glowCentreY));
    QRadialGradient glow(centre, glowRadius * std::min(width(), height()));
    glow.setColorAt(0, AppColors::withAlpha(AppColors::accent(), glowAlpha));
    glow.setColorAt(1, AppColors::withAlpha(AppColors::accent(), 0));
    painter.fillRect(rect(), glow);
}

// A screen reader hears the page turn: its name follows the state and the change is announced.
void ProvisioningScreen::setPageName(const QString& name) {
    const bool opening = !named_;   // a page opened failed is read as it opens, not announced
    named_ = true;
    // The constructor has already set the setting-up name, so a normal first build stops here, as
    // do rebuilds that leave the state unchanged.
    if (name == accessibleName()) return;
    setAccessibleName(name);
    if (!opening) announce(this, name);
}

void ProvisioningScreen::closeEvent(QCloseEvent* event) {
    if (isFailed()) return QWidget::closeEvent(event);
    // The event is refused before leave() runs, so going home takes the place of closing.
    event->ignore();
    leave();
}

// True means the page has dealt with back itself; a failed page returns false and lets the
// ordinary back step happen.
bool ProvisioningScreen::holdBack() {
    if (isFailed()) return false;
    leave();
    return true;
}

void ProvisioningScreen::openPhone() {
    // A copy, because the viewer is created after home() may have taken this page and its members
    // away. Nothing below that call may touch the page.
    const QString id = deviceId_;
    AppState& state = AppScope::read(this);
    // Taken before going home, which takes this page away.
    const QPointer<Navigator> root = Navigator::rootOf(this);
    left_ = true;
    state.phones().markUsed(id);
    AppShell::home(this);
    if (root) detach(pushImmersive(root, new ViewerScreen(id, ViewerChrome::inApp)), provisioningArea);
}

void ProvisioningScreen::leave() {
    // Set before going home, so that readiness arriving during or after the move finds the page
    // already left.
    left_ = true;
    AppShell::home(this);
}
