/*
 * Shows root access for one phone and switches it, with the confirmation and toast that go with
 * it. The constructor lays out the fixed text once and leaves the state line, badge and action
 * button to rebuild(), which runs on the first show and again when the session or the phones
 * change. A tap goes through confirm() to confirmRootChange(), then to setRoot() on the phones
 * area, and the route closes with the new position. showRootAccessSheet() waits for that value and
 * passes it to toastRootChange() on the page that opened the sheet.
 */
#include "phones/root_access_sheet.h"

#include "phones/device_detail_parts.h"
#include "site.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/button_styles.h"
#include "theme/icon_painter.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/fact_line.h"
#include "widgets/hairline.h"
#include "widgets/help_link.h"
#include "widgets/modal_route.h"
#include "widgets/navigator.h"
#include "widgets/secondary_button.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

const QString rootArea = QStringLiteral("root");
constexpr qreal rootTileSize = 44;
constexpr qreal rootTileIcon = 22;
constexpr qreal rootTileTint = 0.13;
constexpr qreal rootBadgeTint = 0.14;
constexpr qreal rootOutlineAlpha = 0.35;
constexpr int rootHeaderGap = 12;
constexpr int rootCloseRoom = 40;
constexpr int rootSectionGap = 16;
constexpr int rootFactGap = 9;
constexpr qreal rootActionHeight = 52;

// The style below holds pointers to colour functions, not colours, so a tinted or clear colour
// needs a function of its own.
QColor rootOutline() { return AppColors::withAlpha(AppColors::accent(), rootOutlineAlpha); }
QColor transparentFill() { return Qt::transparent; }

// "Enable Root": an outline in the accent colour.
const style::SecondaryButton& enableRootStyle() {
    // Built on the first call and shared by reference after that; its colours stay function
    // pointers, so no colour value is frozen in it.
    static const style::SecondaryButton st = [] {
        style::SecondaryButton s = style::SecondaryButton::standard();
        s.background = &transparentFill;
        s.rim = &rootOutline;
        s.rimEdge = &rootOutline;
        s.content = &AppColors::accent;
        s.faceSheen = 0;
        return s;
    }();
    return st;
}

// Draws the key icon over a rounded accent tint, at a fixed size that the header layout cannot
// stretch.
class RootIconTile final : public QWidget {
public:
    RootIconTile() { setFixedSize(int(rootTileSize), int(rootTileSize)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::withAlpha(AppColors::accent(), rootTileTint));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        // Centres the icon: (44 - 22) / 2 leaves 11 on each side.
        const qreal at = (rootTileSize - rootTileIcon) / 2;
        IconPainter::paint(painter, AppIcons::key, QRectF(at, at, rootTileIcon, rootTileIcon), AppColors::accent());
    }
};

}  // namespace

RootAccessSheet::RootAccessSheet(QString deviceId, QWidget* host, QWidget* parent)
    : QWidget(parent), deviceId_(std::move(deviceId)), host_(host) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, rootCloseRoom, 0);   // the sheet's close button sits there
    header->setSpacing(rootHeaderGap);
    header->addWidget(new RootIconTile, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new StyledText(title, [] { return AppText::headingSm(); }));
    // Stays empty until rebuild() knows the phone's state.
    state_ = new StyledText(QString(), [] { return AppText::bodySm().withColor(&AppColors::textSecondary); });
    titles->addWidget(state_);
    header->addLayout(titles, 1);
    // The look for "off", only until the first rebuild() sets text, colours and alpha from the
    // record.
    badge_ = new detail::TintedPill(QStringLiteral("Off"), nullptr, &AppColors::textSecondary, &AppColors::offlineSoft, 1);
    header->addWidget(badge_, 0, Qt::AlignVCenter);
    layout->addLayout(header);
    layout->addSpacing(rootSectionGap);

    layout->addWidget(new StyledText(QStringLiteral("Root access lets supported apps get administrative control inside your cloud "
                                                    "Android device, useful for automation tools, emulators, and advanced tweaks."),
                                     [] { return AppText::body().withColor(&AppColors::textSecondary); }, true));
    layout->addSpacing(rootSectionGap);
    layout->addWidget(new Hairline);
    layout->addSpacing(rootSectionGap);
    // The flag picks the look of each line: true gives a check in the online colour, false an
    // exclamation mark in the warning colour.
    const QList<std::pair<QString, bool>> facts = {
        {QStringLiteral("Applies only inside this cloud phone"), true},
        {QStringLiteral("Can be turned off again at any time"), true},
        {QStringLiteral("Some banking and DRM apps may refuse to run"), false},
        {QStringLiteral("Your phone restarts when switching root on or off"), false},
    };
    for (qsizetype i = 0; i < facts.size(); ++i) {
        // The gap goes before every line but the first, so four facts get three gaps and the
        // section gap alone follows the last.
        if (i > 0) layout->addSpacing(rootFactGap);
        const bool fine = facts[i].second;
        layout->addWidget(new FactLine(facts[i].first, fine ? AppIcons::check : AppIcons::exclaim,
                                       fine ? ColorRef(&AppColors::online) : ColorRef(&AppColors::warning)));
    }
    layout->addSpacing(rootSectionGap);
    layout->addWidget(new HelpLink(helpLabel, Site::webBase() + helpPath));
    layout->addSpacing(rootSectionGap);
    // An empty row that holds the button's place at the end of the column; rebuild() fills it.
    actionRow_ = new QVBoxLayout;
    layout->addLayout(actionRow_);

    auto* sheet = new AppSheet(column, AppSheet::defaultPadding(), this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(sheet);
    setAccessibleName(title);
    // The app state is first read when the sheet is shown, not during construction. The callback
    // handles later changes, and the direct rebuild() call fills the sheet the first time.
    AppScope::onFirstShow(this, [this] {
        AppScope::of(this, StatePart::session | StatePart::phones, [this] { rebuild(); });
        rebuild();
    });
}

void RootAccessSheet::rebuild() {
    const RozorOdive* phone = AppScope::read(this).phones().deviceOrNull(deviceId_);
    if (!phone) {
        // Nothing left to switch: the sheet goes with its phone.
        if (ModalRoute* route = ModalRoute::of(this)) route->close();
        return;
    }
    const bool enabled = phone->rootEnabled;
    // shownEnabled_ starts empty and so equals neither true nor false, which lets the first call
    // through. Later calls with the same value stop here, so other changes to the phones do not
    // replace the button.
    if (shownEnabled_ == enabled) return;
    shownEnabled_ = enabled;
    state_->setText(enabled ? QStringLiteral("Currently enabled") : QStringLiteral("Currently disabled"));
    // The header declares badge_ as a plain QWidget; the constructor stores a TintedPill in it,
    // and this cast depends on that.
    auto* badge = static_cast<detail::TintedPill*>(badge_);
    badge->setText(enabled ? QStringLiteral("On") : QStringLiteral("Off"));
    if (enabled) badge->setColors(&AppColors::accent, &AppColors::accent);
    else badge->setColors(&AppColors::textSecondary, &AppColors::offlineSoft);
    // The tint is the pill's own alpha: the soft offline colour is already a tint.
    badge->setFillAlpha(enabled ? rootBadgeTint : 1);

    // Read before the old button is replaced, so that keyboard focus can move to the new one
    // below.
    const bool hadFocus = action_ && action_->hasFocus();
    // deleteLater() keeps the old button alive until the event loop runs again, so a rebuild()
    // reached from its own tap handler does not destroy it in mid-call.
    if (action_) action_->deleteLater();
    // The tap asks for the opposite of the state shown. The captured value cannot go stale,
    // because a changed state makes a new button with a new handler.
    auto tap = life_.guard([this, enabled] { confirm(!enabled); });
    if (enabled) {
        auto* button = new SecondaryButton(QStringLiteral("Disable Root"), tap);
        button->setButtonHeight(rootActionHeight);
        action_ = button;
    } else {
        auto* button = new SecondaryButton(QStringLiteral("Enable Root"), tap, nullptr, enableRootStyle());
        button->setButtonHeight(rootActionHeight);
        action_ = button;
    }
    actionRow_->addWidget(action_);
    if (hadFocus) action_->setFocus();
}

// Runs the confirmation as a task tied to life_ and acts on the answer in the callback.
void RootAccessSheet::confirm(bool enabled) {
    life_.start(confirmRootChange(this, deviceId_, enabled), rootArea, [this, enabled](bool confirmed) {
        if (!confirmed) return;
        // Time has passed while the question was open: the sheet may be closing or the phone may
        // have left the account, so both are checked again before root is switched.
        ModalRoute* route = ModalRoute::of(this);
        if (!route || route->isClosing()) return;
        AppState& state = AppScope::read(this);
        if (!state.phones().deviceOrNull(deviceId_)) return;
        state.phones().setRoot(deviceId_, enabled);
        // The opener waits for the sheet to close, then tells the host page.
        route->close(enabled);
    });
}

// Holds the page in a QPointer across the wait, since it can be destroyed while the sheet is open.
QCoro::Task<> showRootAccessSheet(QWidget* context, QString deviceId) {
    const QPointer<QWidget> host(context);
    const AppSheetRoute::Builder build = [deviceId, context](QWidget* scope) {
        return new RootAccessSheet(deviceId, context, scope);
    };
    const QVariant changed = co_await showAppSheet(context, build);
    // Whether the value is valid decides, not whether it is true: a confirmed switch to off
    // returns a valid false and still gets its toast, while a sheet closed without a change
    // returns nothing to tell.
    if (!changed.isValid() || !Navigator::holds(host)) co_return;
    toastRootChange(host, changed.toBool());
}

// The phone record is read only before the wait: its name is copied into the message, and the
// pointer is not used once the sheet has been answered.
QCoro::Task<bool> confirmRootChange(QWidget* context, QString deviceId, bool enabled) {
    const RozorOdive* phone = AppScope::read(context).phones().deviceOrNull(deviceId);
    if (!phone) co_return false;
    ConfirmationOptions options;
    options.icon = &AppIcons::key;
    options.note = QStringLiteral("Your cloud phone will restart. This takes about a minute.");
    // Turning root on uses the accent colour for button and icon; turning it off, below, uses
    // neutral colours and names the phone.
    if (enabled) {
        options.confirmColor = ColorRef(&AppColors::accent);
        options.iconColor = ColorRef(&AppColors::accent);
        co_return co_await showConfirmationSheet(
            context, QStringLiteral("Enable Root"),
            QStringLiteral("Root access gives supported applications administrative control inside your cloud Android device."),
            QStringLiteral("Enable Root Access?"), options);
    }
    // The raised surface fill carries no contrast for the on-accent label in either palette.
    options.confirmColor = ColorRef(&AppColors::surface3);
    options.confirmLabelColor = ColorRef(&AppColors::textPrimary);
    options.iconColor = ColorRef(&AppColors::textSecondary);
    co_return co_await showConfirmationSheet(
        context, QStringLiteral("Disable Root"),
        QStringLiteral("Apps on ") + phone->name + QStringLiteral(" will lose administrative control inside your cloud Android device."),
        QStringLiteral("Disable Root Access?"), options);
}

void toastRootChange(QWidget* context, bool enabled) {
    ToastOptions options;
    options.icon = &AppIcons::key;
    options.accent = ColorRef(&AppColors::accent);
    Toast::show(context, enabled ? QStringLiteral("Root enabled, restarting your phone") : QStringLiteral("Root disabled, restarting your phone"),
                options);
}
