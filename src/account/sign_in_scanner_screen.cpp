/*
 * Turns camera pictures into a sign-in approval. Each picture goes through onFrame to the
 * viewfinder and to QrCodes::read, and onDetect checks the texts found in order: the first that
 * carries a request id stops the camera and replaces the page, while a text without one raises a
 * short refusal. live_, warmingUp_ and rejection_ decide which lines the bottom card shows, so a
 * change to them needs refreshNotes to reach the screen. A camera failure puts a text in place of
 * the viewfinder, and once handled_ is set later pictures are dropped.
 */
#include "account/sign_in_scanner_screen.h"

#include "account/approve_sign_in_screen.h"
#include "auth/app_links.h"
#include "platform/qr_codes.h"
#include "state/app_scope.h"
#include "theme/app_palette.h"
#include "theme/app_text.h"
#include "util/clock.h"
#include "widgets/back_chip.h"
#include "widgets/navigator.h"
#include "widgets/page_name.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr qreal scannerFrameStroke = 2;
constexpr qreal scannerFrameRadius = 18;
constexpr int scannerMargin = 20;
constexpr int scannerProblemSide = 32;
constexpr qreal scannerCardRadius = 16;
// A line or two of text: on a wide window the card keeps to the middle rather than spanning it.
constexpr int scannerCardMaxWidth = 560;
const QString notASignInCode = QStringLiteral("That isn't an Orvane Cloud sign-in code");

QString problemText(CameraProblem problem) {
    switch (problem) {
    case CameraProblem::permissionRefused:
        return QStringLiteral("Allow Orvane Cloud to use the camera in this computer's settings, then try again.");
    case CameraProblem::unsupported: return QStringLiteral("This computer has no camera the scanner can use.");
    // Leaves the switch for the general text below, which also catches a value that no case names.
    case CameraProblem::other: break;
    }
    return QStringLiteral("The camera couldn't start. Try again.");
}

// The bottom card: dark glass whatever the palette, over the camera picture.
class ScannerCard final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // An alpha of 190 out of 255 lets about a quarter of the picture through.
        p.setBrush(QColor(0, 0, 0, 190));
        p.drawRoundedRect(QRectF(rect()), scannerCardRadius, scannerCardRadius);
    }
};

}  // namespace

// The latest camera picture scaled to cover, with the frame outline over its middle.
class SignInScannerScreen::Viewfinder final : public QWidget {
public:
    explicit Viewfinder(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QStringLiteral("Camera"));
    }
    void setPicture(const QImage& picture) {
        // QImage shares its pixels until one side changes them, so keeping the picture copies
        // none. update() only schedules a repaint: pictures that arrive before it cost one draw,
        // of the latest.
        picture_ = picture;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!picture_.isNull()) {
            // Expanding fills the window and crops the overflow evenly. A 640 by 480 picture in an
            // 800 by 400 window becomes 800 by 600 and is drawn from y = -100, which cuts 100 from
            // the top and the bottom.
            const QSizeF cover = QSizeF(picture_.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target((width() - cover.width()) / 2, (height() - cover.height()) / 2, cover.width(), cover.height());
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, picture_);
        }
        // The outline only helps with aiming: onFrame gives the reader the whole picture, so a
        // code outside it counts as well.
        const qreal side = SignInScannerScreen::frameSide;
        const QRectF frame((width() - side) / 2, (height() - side) / 2, side, side);
        // The camera's picture is dark in both palettes, as the page is: the light accent would vanish on it.
        p.setPen(QPen(AppPalette::darkPalette().accent, scannerFrameStroke));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(frame, scannerFrameRadius, scannerFrameRadius);
    }

private:
    QImage picture_;
};

SignInScannerScreen::SignInScannerScreen(QWidget* parent)
    : QWidget(parent), camera_(CameraFrameSource::system()) {
    setAccessibleName(QStringLiteral("Sign in on a computer"));
    // Promises Qt that paintEvent covers the whole page, so Qt clears nothing behind it. The black
    // fill there has to stay.
    setAttribute(Qt::WA_OpaquePaintEvent);
    viewfinder_ = new Viewfinder(this);

    // No layout of the page holds the overlay: resizeEvent and onCameraFailed find it by this
    // object name to size it and keep it on top.
    auto* overlay = new QWidget(this);
    overlay->setObjectName(QStringLiteral("scannerOverlay"));
    auto* layout = new QVBoxLayout(overlay);
    layout->setContentsMargins(scannerMargin, scannerMargin, scannerMargin, scannerMargin);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(new BackChip([this] {
        // Pops only while this page is on top, so a late press can't close a page that has covered
        // it.
        if (Navigator* navigator = Navigator::of(this); navigator && navigator->top() == this) navigator->pop();
    }), 0, Qt::AlignVCenter);
    top->addWidget(new StyledText(QStringLiteral("Sign in on a computer"),
                                  [] { return AppText::titleXs().withColor(QColor(Qt::white)); }), 1, Qt::AlignVCenter);
    layout->addLayout(top);
    layout->addStretch(1);
    card_ = new ScannerCard;
    auto* cardLayout = new QVBoxLayout(card_);
    cardLayout->setContentsMargins(18, 14, 18, 14);
    cardLayout->setSpacing(6);
    aimLine_ = new StyledText(QStringLiteral("Point the camera at the code on the computer's screen."),
                              [] { return AppText::body().withColor(QColor(Qt::white)); }, true);
    cardLayout->addWidget(aimLine_);
    warming_ = new StyledText(QStringLiteral("Getting the scanner ready. The first scan on this computer takes a moment."),
                              [] { return AppText::caption().withColor(QColor(255, 255, 255, 170)); }, true);
    cardLayout->addWidget(warming_);
    // On the card's dark glass in both palettes.
    rejectionText_ = new StyledText(QString(), [] { return AppText::caption().withColor(AppPalette::darkPalette().warning); }, true);
    cardLayout->addWidget(rejectionText_);
    card_->setMaximumWidth(scannerCardMaxWidth);
    layout->addWidget(card_, 0, Qt::AlignHCenter);
    // With no picture, warm-up or refusal yet, this hides the three lines and the card with them.
    refreshNotes();

    connect(camera_.get(), &CameraFrameSource::frame, this, &SignInScannerScreen::onFrame);
    connect(camera_.get(), &CameraFrameSource::failed, this, &SignInScannerScreen::onCameraFailed);
    // The camera stays off until the page is first shown. Its signals are connected by then, so
    // neither the first picture nor an early failure is missed.
    AppScope::onFirstShow(this, [this] {
        camera_->start();
    });
}

SignInScannerScreen::~SignInScannerScreen() {
    // The timeout writes to members, so the timer goes while they still exist rather than later
    // with the page's other children.
    delete rejectionTimer_;
    camera_->stop();
}

void SignInScannerScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    viewfinder_->setGeometry(rect());
    if (problemView_) problemView_->setGeometry(rect());
    if (auto* overlay = findChild<QWidget*>(QStringLiteral("scannerOverlay"), Qt::FindDirectChildrenOnly)) {
        overlay->setGeometry(rect());
        overlay->raise();
    }
}

void SignInScannerScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

void SignInScannerScreen::onFrame(const QImage& picture) {
    if (handled_) return;
    if (!live_) {
        live_ = true;
        refreshNotes();
    }
    viewfinder_->setPicture(picture);
    onDetect(QrCodes::read(picture));
}

void SignInScannerScreen::onCameraFailed(CameraProblem problem) {
    problem_ = problem;
    live_ = false;
    refreshNotes();
    viewfinder_->hide();
    // A repeated failure replaces the earlier text instead of stacking a second one over it.
    delete problemView_;
    problemView_ = new QWidget(this);
    auto* layout = new QVBoxLayout(problemView_);
    layout->setContentsMargins(scannerProblemSide, 0, scannerProblemSide, 0);
    auto* text = new StyledText(problemText(problem), [] { return AppText::body().withColor(QColor(Qt::white)); }, true);
    text->setAlignment(Qt::AlignHCenter);
    layout->addWidget(text, 0, Qt::AlignVCenter);
    problemView_->setGeometry(rect());
    // A child added to a page already on screen stays hidden until it is shown. Being newest it
    // also lies above the overlay, which is raised again to keep the back button within reach.
    problemView_->show();
    if (auto* overlay = findChild<QWidget*>(QStringLiteral("scannerOverlay"), Qt::FindDirectChildrenOnly)) overlay->raise();
}

void SignInScannerScreen::onDetect(const QStringList& texts) {
    warmingUp_ = false;
    if (handled_) return;
    for (const QString& text : texts) {
        if (text.isEmpty()) continue;
        if (const std::optional<QString> id = AppLinks::signInRequestId(text)) {
            // Set before the camera stops, so a picture still on its way can't open a second
            // approval.
            handled_ = true;
            camera_->stop();
            Navigator* navigator = Navigator::of(this);
            if (navigator) navigator->replace(this, new ApproveSignInScreen(*id));
            return;
        }
        // The same code is read again in picture after picture. Skipping it lets the timer run
        // out; a code still in view after the 3 seconds is then refused afresh, since the timeout
        // clears lastRejected_ too.
        if (lastRejected_ == text) continue;
        lastRejected_ = text;
        rejection_ = notASignInCode;
        // A different code gets its full time on screen: the old timer would otherwise clear the
        // new refusal early.
        delete rejectionTimer_;
        rejectionTimer_ = Clock::current().createTimer(this);
        rejectionTimer_->setSingleShot(true);
        connect(rejectionTimer_, &ClockTimer::timeout, this, [this] {
            rejection_.reset();
            lastRejected_.reset();
            refreshNotes();
        });
        rejectionTimer_->start(rejectionShown);
    }
    refreshNotes();
}

void SignInScannerScreen::onDetectError(const QString& message) {
    // Only the warm-up message counts, and only once; onDetect ends the warm-up with the next
    // reading.
    if (warmingUp_ || !message.contains(QStringLiteral("barcode module"))) return;
    warmingUp_ = true;
    refreshNotes();
}

void SignInScannerScreen::refreshNotes() {
    // Asking to aim a camera that shows nothing (none found, or not started yet) misleads.
    aimLine_->setVisible(live_);
    // A refusal takes the place of the warm-up line.
    warming_->setVisible(warmingUp_ && !rejection_);
    rejectionText_->setText(rejection_.value_or(QString()));
    rejectionText_->setVisible(rejection_.has_value());
    // isHidden tells what was set on the line itself. isVisible would also be false while the card
    // or the page is hidden, and the card could then never come back.
    card_->setVisible(!aimLine_->isHidden() || !warming_->isHidden() || !rejectionText_->isHidden());
}
