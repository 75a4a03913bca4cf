// The phones pane: the Devices section of the shell against the seed, a sheet of tiles in every
// state with the add tile and the floating pill, a tile with its hover ring open, the loading
// placeholders, the failure, and both forms of nothing to show.
#include "gallery_screen.h"

#include "phones/devices_pane_parts.h"
#include "phones/devices_screen.h"
#include "shell/app_shell.h"
#include "shell/shell_tab.h"
#include "support/test_clock.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "widgets/hover_ring.h"
#include "widgets/navigator.h"
#include "widgets/styled_text.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>

namespace {

// Adds to the gallery the real Devices pane of the signed-in shell, and the pane's parts on their
// own with made-up data. The parts sit on a PartsSheet, which either flows its children in rows
// or, through `single`, lends its background to one part held by a layout. `demoPhone` makes the
// phones shown on the tiles, all measured from one `now`, so their dates agree with each other.
// Widgets are created inside the build functions and not at registration, which runs during static
// initialisation, when there may be no QApplication yet. The ring screen adds a step after
// showing: it opens the middle tile's ring and waits for it to finish.
constexpr int sheetMargin = 44;   // room for the shelf shadows inside the sheet
constexpr int sheetGap = 12;
constexpr qreal sheetTileWidth = 120;

// A sheet on the window's ground whose children flow in rows, as the pane's grid does.
class PartsSheet final : public QWidget {
public:
    // The sheet becomes the part's parent and so deletes it. Adding does not place the part: that
    // happens in `resizeEvent`, so parts should be added before the sheet gets its size. The order
    // of calls is the order in the flow.
    void add(QWidget* part) {
        part->setParent(this);
        parts_.append(part);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), AppColors::pageOf(this)); }
    void resizeEvent(QResizeEvent*) override {
        int x = sheetMargin;
        int y = sheetMargin;
        int row = 0;
        for (QWidget* part : parts_) {
            const QSize size = part->sizeHint();
            // The first part of a row is never wrapped, so one wider than the sheet still gets a
            // place. With parts 120 wide in a sheet of 600, they start at 44, 176 and 308; the
            // fourth would run from 440 to 560, past the limit of 556, and begins a new row.
            if (x > sheetMargin && x + size.width() > width() - sheetMargin) {
                x = sheetMargin;
                y += row + sheetGap;
                row = 0;
            }
            part->setGeometry(x, y, size.width(), size.height());
            x += size.width() + sheetGap;
            // The tallest part decides how far down the next row starts, so parts of unequal
            // height do not overlap.
            row = std::max(row, size.height());
        }
    }

private:
    QList<QWidget*> parts_;
};

// One phone in a given state, its paid period ending `left` from now.
RozorOdive demoPhone(const QDateTime& now, const QString& name, DeviceStatus status, std::chrono::minutes left) {
    RozorOdive phone;
    // The name doubles as the id, so names within one sheet should differ.
    phone.id = name;
    phone.name = name;
    phone.status = status;
    phone.paidUntil = now.addSecs(left.count() * 60);
    // Whole days, rounded down and not below zero: 50 hours are 3000 minutes, which divided by
    // 1440 gives 2, and 40 minutes give 0 although the period has not ended.
    phone.daysLeft = int(std::max<qint64>(0, left.count() / (24 * 60)));
    return phone;
}

QList<RozorOdive> everyState(const QDateTime& now) {
    using namespace std::chrono;
    // Stands for 20 days, not a calendar month: 480 hours, which convert to 28800 minutes without
    // loss.
    const minutes month = hours(24 * 20);
    QList<RozorOdive> phones;
    RozorOdive building = demoPhone(now, QStringLiteral("Studio build"), DeviceStatus::provisioning, month);
    building.setUpProgress = 0.4;
    phones << building;
    RozorOdive finishing = demoPhone(now, QStringLiteral("Almost there"), DeviceStatus::provisioning, month);
    // Differs from the phone before it in two ways, the higher progress and the `settingUp` flag,
    // so the tiles show both forms of provisioning.
    finishing.setUpProgress = 0.96;
    finishing.settingUp = true;
    phones << finishing;
    phones << demoPhone(now, QStringLiteral("Gaming rig"), DeviceStatus::starting, month);
    phones << demoPhone(now, QStringLiteral("Quick trial"), DeviceStatus::online, minutes(40));
    phones << demoPhone(now, QStringLiteral("Field kit"), DeviceStatus::reconnecting, month);
    phones << demoPhone(now, QStringLiteral("Test bench"), DeviceStatus::stopping, month);
    phones << demoPhone(now, QStringLiteral("Shop"), DeviceStatus::offline, hours(24 * 2 + 3));
    phones << demoPhone(now, QStringLiteral("Ads runner"), DeviceStatus::suspended, hours(30));
    // With nothing left, `paidUntil` equals `now` and the days left are 0.
    phones << demoPhone(now, QStringLiteral("Archive"), DeviceStatus::expired, minutes(0));
    phones << demoPhone(now, QStringLiteral("Night shift"), DeviceStatus::maintenance, month);
    phones << demoPhone(now, QStringLiteral("Upgrade lab"), DeviceStatus::upgrading, month);
    RozorOdive shared = demoPhone(now, QStringLiteral("Team phone"), DeviceStatus::online, month);
    shared.sharedFrom = SharedFrom{QStringLiteral("sh-1"), QStringLiteral("other@orvane.example"), false, {}};
    phones << shared;
    RozorOdive kept = demoPhone(now, QStringLiteral("Sold phone"), DeviceStatus::offline, month);
    // Set apart from the shared phone above by the third field, true here and false there, as well
    // as by its status. Both leave the end date empty.
    kept.sharedFrom = SharedFrom{QStringLiteral("sh-2"), QStringLiteral("other@orvane.example"), true, {}};
    phones << kept;
    return phones;
}

QWidget* tileSheet(GalleryContext& context) {
    auto* sheet = new PartsSheet;
    sheet->add(new AddPhoneTile(sheetTileWidth, [] {}));
    // With 13 phones, the add tile before them and the pill after them, 15 parts flow in this
    // order. The callbacks are empty or unset, so the tiles lead nowhere.
    for (const RozorOdive& phone : everyState(context.clock.now()))
        sheet->add(new GridDeviceTile(phone, sheetTileWidth, {.tap = [] {}, .secondary = {}, .ring = {}}));
    sheet->add(new AddPhonePill([] {}));
    return sheet;
}

// A phone's seven quick actions, as the phone actions will offer them.
QList<RingAction> demoRing() {
    // The action keeps a pointer to the icon, so only icons that outlive the ring may be passed. A
    // temporary would bind to the reference and leave the pointer dangling.
    const auto action = [](const char* label, const IconSpec& icon) {
        return RingAction{QString::fromUtf8(label), &icon, [](const QRect&) {}};
    };
    return {action("Settings", AppIcons::settings), action("Power off", AppIcons::power),
            action("Restart", AppIcons::restart),   action("Files", AppIcons::folder),
            action("Rename", AppIcons::edit),        action("Report a problem", AppIcons::flag),
            action("More", AppIcons::moreVertical)};
}

// Three tiles; the middle one's ring is opened once the sheet is up.
QWidget* ringSheet(GalleryContext& context) {
    auto* sheet = new PartsSheet;
    const QDateTime now = context.clock.now();
    const QList<RozorOdive> phones = {demoPhone(now, QStringLiteral("Shop"), DeviceStatus::offline, std::chrono::hours(50)),
                                      demoPhone(now, QStringLiteral("Work phone"), DeviceStatus::online, std::chrono::hours(24 * 20)),
                                      demoPhone(now, QStringLiteral("Gaming rig"), DeviceStatus::offline, std::chrono::hours(24 * 9))};
    // Each tile gets `demoRing`, not just the middle one, because `middleRing` counts on finding
    // three rings.
    for (const RozorOdive& phone : phones)
        sheet->add(new GridDeviceTile(phone, 150, {.tap = [] {}, .secondary = {}, .ring = demoRing}));
    // Root navigator: the ring draws in the window's root overlay.
    return new Navigator(sheet);
}

HoverRing* middleRing(const QWidget* screen) {
    const QList<HoverRing*> rings = screen->findChildren<HoverRing*>();
    // Children are found in the order they were added, so index 1 belongs to "Work phone". Any
    // count other than three gives null, so adding a tile to `ringSheet` means changing this too.
    return rings.size() == 3 ? rings[1] : nullptr;
}

QWidget* single(QWidget* part) {
    // The part goes in through the layout and not through `add`, so the sheet's own list stays
    // empty and its `resizeEvent` places nothing that could conflict with the layout.
    auto* sheet = new PartsSheet;
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(part);
    return sheet;
}

GalleryScreen part(const QString& name, std::function<QWidget*()> build) {
    // Takes a function and not a finished widget, so the part is made only when the screen is
    // built.
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = false,
            .build = [build](GalleryContext&) { return single(build()); },
            .shown = {},
            .ready = [](const QWidget* screen) { return screen->isVisible(); }};
}

const bool phonesScreensAdded = gallery::add({
    {.name = QStringLiteral("devices"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) { return new AppShell(ShellTab::devices); },
     .shown = {},
     .ready = [](const QWidget* screen) {
         const auto* shell = qobject_cast<const AppShell*>(screen);
         const auto* pane = shell ? qobject_cast<DevicesScreen*>(shell->sectionPage(ShellTab::devices)) : nullptr;
         // The pane being visible is not enough, as its tiles can come later; a visible tile of a
         // seed phone shows that the list has arrived.
         return pane && pane->isVisible() && pane->tileOf(QStringLiteral("ph-1001")) &&
                pane->tileOf(QStringLiteral("ph-1001"))->isVisible();
     }},
    {.name = QStringLiteral("devices-tiles"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = false,
     .build = tileSheet,
     .shown = {},
     .ready = [](const QWidget* screen) { return screen->isVisible(); }},
    {.name = QStringLiteral("devices-ring"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = false,
     .build = ringSheet,
     .shown = [](QWidget* screen, GalleryContext& context) { gallery::openRing(middleRing(screen), context.clock); },
     .ready = [](const QWidget* screen) {
         const HoverRing* ring = middleRing(screen);
         // Waits for both values to reach 1, so the ring is not caught partly opened.
         return ring && ring->isOpen() && ring->pop() >= 1 && ring->fan() >= 1;
     }},
    part(QStringLiteral("devices-loading"),
         [] {
             auto* skeletons = new DeviceSkeletons(4, 140);
             // The margins are set on the placeholders themselves because `single` gives its
             // layout none; this lines them up with where a flowed sheet would begin.
             skeletons->setContentsMargins(sheetMargin, sheetMargin, sheetMargin, 0);
             return skeletons;
         }),
    part(QStringLiteral("devices-failed"), [] { return new LoadFailed([] {}); }),
    part(QStringLiteral("devices-no-match"), [] { return new NoResults(true, [] {}); }),
    part(QStringLiteral("devices-empty"), [] { return new NoResults(false, [] {}); }),
});

}  // namespace
