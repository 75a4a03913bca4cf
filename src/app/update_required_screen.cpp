#include "app/update_required_screen.h"

#include "app/desktop_updater.h"
#include "models/app_version.h"
#include "platform/launcher.h"
#include "site.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/content_column.h"
#include "util/detach.h"
#include "widgets/app_text_button.h"
#include "widgets/brand_mark.h"
#include "widgets/primary_button.h"
#include "widgets/styled_text.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString updateArea = QStringLiteral("update");

// The screen stays whatever happens; the button comes back for another try.
QCoro::Task<> signOutQuietly(QPointer<AppState> state) {
    try {
        if (state) co_await state->signOutApp();
    } catch (...) {
    }
}
constexpr int titleGap = 26;
constexpr int messageGap = 8;
constexpr int buttonGap = 22;
constexpr int fallbackGap = 14;
constexpr int addressGap = 6;
constexpr int signOutGap = 10;
constexpr int footerGap = 18;
constexpr qreal messageLineHeight = 1.5;

QString messageOf(const std::optional<AppRelease>& release) {
    if (release && !release->message.trimmed().isEmpty()) return release->message;
    return UpdateRequiredScreen::builtInMessage;
}

StyledText* centredText(const QString& text, StyledText::Style style) {
    auto* label = new StyledText(text, std::move(style), true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setAccessibleName(text);
    return label;
}

}  // namespace

UpdateRequiredScreen::UpdateRequiredScreen(std::optional<AppRelease> release, QWidget* parent)
    : QWidget(parent), release_(std::move(release)) {
    setAccessibleName(title);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new BrandMark(markSize), 0, Qt::AlignHCenter);
    layout->addSpacing(titleGap);
    layout->addWidget(centredText(title, [] { return AppText::headingSm(); }));
    layout->addSpacing(messageGap);
    layout->addWidget(centredText(messageOf(release_), [] {
        return AppText::bodySm().withColor(&AppColors::textSecondary).withHeight(messageLineHeight);
    }));
    layout->addSpacing(buttonGap);

    update_ = new PrimaryButton(updateLabel, [this] { openDownload(); });
    update_->setLeadingIcon(&AppIcons::download);
    update_->setFullWidth(true);
    update_->setButtonHeight(buttonHeight);
    update_->setRadius(buttonRadius);
    layout->addWidget(update_);

    fallback_ = new QWidget;
    auto* fallbackLayout = new QVBoxLayout(fallback_);
    fallbackLayout->setContentsMargins(0, fallbackGap, 0, 0);
    fallbackLayout->setSpacing(addressGap);
    fallbackLayout->addWidget(centredText(fallbackNote, [] { return AppText::footnote().withColor(&AppColors::textMuted); }));
    address_ = new QLabel(downloadAddress());
    address_->setTextFormat(Qt::PlainText);
    address_->setWordWrap(true);
    address_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    address_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    address_->setAccessibleName(downloadAddress());
    colourAddress();
    fallbackLayout->addWidget(address_);
    fallback_->hide();
    layout->addWidget(fallback_);

    signOutRow_ = new QWidget;
    auto* signOutLayout = new QVBoxLayout(signOutRow_);
    signOutLayout->setContentsMargins(0, signOutGap, 0, 0);
    signOut_ = new AppTextButton(signOutLabel);
    signOut_->setColor(ColorRef(&AppColors::textSecondary));
    signOutLayout->addWidget(signOut_, 0, Qt::AlignHCenter);
    layout->addWidget(signOutRow_);

    layout->addSpacing(footerGap);
    layout->addWidget(centredText(versionLine(release_), [] {
        return AppText::footnote().withSize(footerSize).withColor(&AppColors::textMuted);
    }));

    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(sideMargin, endMargin, sideMargin, endMargin);
    bodyLayout->addWidget(new ContentColumn(columnWidth, column));
    bodyLayout->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    setClearWidget(scroll, body);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    refresh();
    AppScope::onFirstShow(this, [this] {
        watching_ = true;
        AppScope::of(this, StatePart::session, [this] { refresh(); });
    });
}

QString UpdateRequiredScreen::downloadAddress() const {
    const QString fromRelease = release_ ? release_->url.trimmed() : QString();
    return fromRelease.isEmpty() ? Site::downloadPage() : fromRelease;
}

QString UpdateRequiredScreen::versionLine(const std::optional<AppRelease>& release) {
    QString line = QStringLiteral("You have ") + AppVersion::current();
    const QString minimum = release ? release->minimum.trimmed() : QString();
    if (!minimum.isEmpty()) line += QStringLiteral(" · ") + minimum + QStringLiteral(" is the minimum");
    return line;
}

void UpdateRequiredScreen::takeFocus() { update_->setFocus(Qt::OtherFocusReason); }

void UpdateRequiredScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

void UpdateRequiredScreen::refresh() {
    const bool signedIn = watching_ && AppScope::read(this).signedIn();
    signOutRow_->setVisible(signedIn);
    signOut_->setLabel(signingOut_ ? signingOutLabel : signOutLabel);
    signOut_->setTapAction(signingOut_ ? PressScale::Action() : PressScale::Action([this] { signOut(); }));
}

void UpdateRequiredScreen::openDownload() {
    life_.start(Launcher::open(downloadAddress()), updateArea, [this](bool opened) {
        if (!opened) fallback_->show();
    });
}

void UpdateRequiredScreen::signOut() {
    signingOut_ = true;
    refresh();
    life_.start(signOutQuietly(&AppScope::read(this)), updateArea, [this] {
        signingOut_ = false;
        refresh();
    });
}

void UpdateRequiredScreen::colourAddress() {
    address_->setFont(AppText::monoXs().font());
    QPalette palette = address_->palette();
    palette.setColor(QPalette::WindowText, AppColors::textMuted());
    address_->setPalette(palette);
}

void UpdateRequiredScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A palette switch reaches stock widgets through the application palette only.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) colourAddress();
}

void UpdateRequiredScreen::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), AppColors::pageOf(this)); }
