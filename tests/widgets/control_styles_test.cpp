/*
 * Proves that widgets paint from the style object they were handed, and not from a copy made when
 * they were built. The pattern is the same almost throughout: build widgets on one local style,
 * take a picture, change one token in that style without telling the widgets, and take another.
 * Either the whole picture must differ, or a marker colour absent before must now appear. The
 * styles are declared ahead of the widgets, so they outlive them; this order has to be kept. Other
 * tests check tooltips, which read the application-wide stock style, and text fields, which
 * restyle on a palette switch.
 */
#include "support/pixels.h"

#include "widget_fixtures.h"

#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/button_styles.h"
#include "theme/indicator_styles.h"
#include "theme/info_tip_style.h"
#include "theme/menu_style.h"
#include "theme/modal_styles.h"
#include "theme/select_box_style.h"
#include "theme/stock_style.h"
#include "theme/surface_styles.h"
#include "theme/text_field_style.h"
#include "theme/toast_style.h"
#include "models/rozor_odive.h"
#include "widgets/alert_banner.h"
#include "widgets/ambient_glow.h"
#include "widgets/app_card.h"
#include "widgets/app_checkbox.h"
#include "widgets/app_chip.h"
#include "widgets/app_icon_button.h"
#include "widgets/app_menu.h"
#include "widgets/app_menu_card.h"
#include "widgets/app_sheet.h"
#include "widgets/app_switch.h"
#include "widgets/app_text_button.h"
#include "widgets/app_text_field.h"
#include "widgets/app_theme.h"
#include "widgets/back_chip.h"
#include "widgets/brand_mark.h"
#include "widgets/choice_pill.h"
#include "widgets/choice_ring.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/destructive_button.h"
#include "widgets/device_status_badge.h"
#include "widgets/empty_state.h"
#include "widgets/fact_line.h"
#include "widgets/field_error.h"
#include "widgets/hairline.h"
#include "widgets/info_button.h"
#include "widgets/info_label.h"
#include "widgets/info_mark.h"
#include "widgets/info_tip_card.h"
#include "widgets/meta_pill.h"
#include "widgets/modal_close_button.h"
#include "widgets/meter_bar.h"
#include "widgets/primary_button.h"
#include "widgets/screen_header.h"
#include "widgets/secondary_button.h"
#include "widgets/section_label.h"
#include "widgets/select_box.h"
#include "widgets/setting_row.h"
#include "widgets/setting_up_line.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/shimmer.h"
#include "widgets/side_panel.h"
#include "widgets/signal_bars.h"
#include "widgets/styled_text.h"
#include "widgets/spinner.h"
#include "widgets/status_dot.h"
#include "widgets/toast_card.h"
#include "widgets/view_all_row.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

const QColor marker(0xFF, 0x00, 0xFF);   // in no palette

// The share of an image's pixels within a small distance of `color`.
int pixelsNear(const QImage& image, const QColor& color) {
    // Counted in whole pixels; the tests ask only whether the count is 0. A distance under 40
    // accepts pixels slightly blended at the edges of text and shapes.
    int near = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) near += colorDistance(image.pixelColor(x, y), color) < 40;
    return near;
}

// Counts the palette changes a widget receives.
class PaletteChanges : public QObject {
public:
    // The watched widget is not owned. Qt drops the filter when either object is destroyed, so
    // their order of destruction does not matter.
    explicit PaletteChanges(QWidget* watched) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange) ++count;
        // False lets the event go on to the widget, which has to handle it as usual.
        return false;
    }
};

using Owned = std::vector<std::unique_ptr<QWidget>>;

// The result only borrows the widgets, so the owning list must outlive it.
std::vector<QWidget*> membersOf(const Owned& owned) {
    std::vector<QWidget*> members;
    for (const auto& widget : owned) members.push_back(widget.get());
    return members;
}

// One token of one style, and every widget that was handed that style.
struct Family {
    const char* name;
    // Borrowed; the widgets belong to the test.
    std::vector<QWidget*> members;
    // Alters the shared style, which the callers capture by reference. It must leave the widgets
    // themselves alone, or the test would no longer show that they read the style when painting.
    std::function<void()> change;
};

// Changes each family's token and expects every member of the family to paint differently.
// Members on their own are sized first; children keep the place their parent gave them.
void expectEveryMemberRepaints(const std::vector<Family>& families, QSize least = {}) {
    // Families run in turn, and each takes its first pictures just before its own change. So one
    // widget may appear in several families: changes made for an earlier one are already in its
    // starting picture.
    for (const Family& family : families) {
        SCOPED_TRACE(family.name);
        // An empty family would pass without checking anything.
        ASSERT_FALSE(family.members.empty());
        std::vector<QImage> before;
        for (QWidget* member : family.members) {
            // A widget without a parent counts as a window, even unshown. It gets its preferred
            // size, raised to the given least size so that widgets with a small or empty size hint
            // still have an area to paint.
            if (member->isWindow()) member->resize(member->sizeHint().expandedTo(least));
            // Grabbing renders the widget afresh, also when it was never shown.
            before.push_back(member->grab().toImage());
            EXPECT_FALSE(before.back().isNull());
        }
        family.change();
        for (size_t i = 0; i < family.members.size(); ++i) {
            SCOPED_TRACE(i);
            // Comparing whole pictures suits tokens that are no colour, such as an alpha, a width
            // or a radius, where no marker could be searched for.
            EXPECT_NE(family.members[i]->grab().toImage(), before[i]);
        }
    }
}

// The pressable part of a control: the control itself, or the one it holds.
PressScale* pressOf(QWidget* widget) {
    // Tried first because a button may be a PressScale itself; otherwise the first one among its
    // children is taken, or null if it holds none.
    if (auto* press = qobject_cast<PressScale*>(widget)) return press;
    return widget->findChild<PressScale*>();
}

QList<AppMenuEntry> menuEntries(const char* header, std::initializer_list<const char*> labels) {
    // The header takes index 0, so the first action of such a menu is row 1. Each action uses its
    // label as its value.
    QList<AppMenuEntry> entries{AppMenuEntry::header(QString::fromLatin1(header), &AppIcons::info)};
    for (const char* label : labels) entries << AppMenuEntry::action(QString::fromLatin1(label), QString::fromLatin1(label));
    return entries;
}

// A widget inside a window of its own, so that what it paints beside itself (a glow) is seen.
std::unique_ptr<QWidget> framed(QWidget* widget) {
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(12, 12, 12, 12);
    // The layout hands the widget to the window, so the returned pointer owns both.
    layout->addWidget(widget);
    window->resize(60, 60);
    window->show();
    return window;
}

// A phone in the provisioning state, with progress as a fraction: 0.37 stands for 37 percent.
RozorOdive settingUp(double progress) {
    RozorOdive phone;
    phone.status = DeviceStatus::provisioning;
    phone.setUpProgress = progress;
    return phone;
}

// Puts the standard stock style back, so the application never keeps a test's style.
struct StandardStockAfter {
    // Declare it after the local stock style: locals are destroyed in reverse order, so the
    // application is put back on the standard style while the local one still exists.
    StandardStockAfter() = default;
    ~StandardStockAfter() {
        // The tooltip is hidden before the style it paints from is replaced.
        QToolTip::hideText();
        AppTheme::applyStock();
    }
    // Not copyable, so the style is put back once, by the one guard in scope.
    StandardStockAfter(const StandardStockAfter&) = delete;
    StandardStockAfter& operator=(const StandardStockAfter&) = delete;
};

// Switches the whole process back to the dark palette, as a palette switch does.
struct BackToDark {
    BackToDark() = default;
    // A real switch, which also restyles the widgets alive at that moment, and not just a change
    // of tokens.
    ~BackToDark() { applyPalette(AppPalette::darkPalette()); }
    BackToDark(const BackToDark&) = delete;
    BackToDark& operator=(const BackToDark&) = delete;
};

}  // namespace

// Every pressable control dims by the press style it was handed: changing the style's
// disabled opacity repaints all of them at the new one, with nothing else touched.
TEST(ControlStyles, APressTokenRepaintsEveryPressableControl) {
    // A single Press shared by all the styles below. It starts as a copy of the standard, so
    // halving a value later leaves the standard itself untouched.
    style::Press press = style::Press::standard();
    style::PrimaryButton primarySt;
    style::SecondaryButton secondarySt;
    style::DestructiveButton destructiveSt;
    style::TextButton textSt;
    style::IconButton iconSt;
    style::Chip chipSt;
    style::Switch switchSt;
    style::Checkbox checkboxSt;
    style::SettingsRow rowSt;
    style::ViewAllRow viewAllSt;
    style::AlertBanner bannerSt;
    style::BackChip backSt;
    style::SelectBox boxSt;
    style::InfoTip tipSt;
    style::Menu menuSt;
    style::TextField fieldSt;
    style::Toast toastSt;
    style::ConfirmationSheet confirmSt;
    style::Sheet sheetSt;
    // Each style holds a pointer to its press style. The loop goes over the addresses of those
    // pointers and aims each one at the shared Press, before any widget is built. A new pressable
    // style belongs both in this list and among the controls below.
    for (const style::Press** handed : {&primarySt.press, &secondarySt.press, &destructiveSt.press, &textSt.press,
                                        &iconSt.press, &chipSt.press, &switchSt.press, &checkboxSt.press, &rowSt.press,
                                        &viewAllSt.press, &bannerSt.press, &backSt.press, &boxSt.press, &tipSt.press,
                                        &menuSt.press, &fieldSt.press, &toastSt.press, &confirmSt.confirm.press,
                                        &sheetSt.close.press})
        *handed = &press;

    // The press opacity must be at its final value when the pictures are taken, with no fade still
    // under way.
    ReducedMotionGuard still(true);
    const auto tap = [] {};
    const auto change = [](bool) {};
    // Declared after the styles, so the widgets are destroyed before the styles they read.
    Owned owners;
    // Takes ownership and hands the same pointer back, so a widget can be built, kept and added in
    // one expression.
    const auto own = [&](QWidget* widget) {
        owners.emplace_back(widget);
        return widget;
    };
    std::vector<PressScale*> controls;
    // Stores the pressable part, which may be a child of the owned widget. A missing one is stored
    // as null and caught by the assertion further down.
    const auto add = [&](QWidget* widget) { controls.push_back(pressOf(widget)); };
    add(own(new PrimaryButton(QStringLiteral("Continue"), tap, nullptr, primarySt)));
    add(own(new SecondaryButton(QStringLiteral("Later"), tap, nullptr, secondarySt)));
    add(own(new DestructiveButton(QStringLiteral("Delete"), tap, true, nullptr, destructiveSt)));
    add(own(new AppTextButton(QStringLiteral("Forgot password?"), tap, nullptr, textSt)));
    add(own(new AppIconButton(AppIcons::close, tap, QStringLiteral("Close"), {}, {}, {}, nullptr, iconSt)));
    add(own(new AppChip(QStringLiteral("Online"), true, tap, nullptr, chipSt)));
    add(own(new AppSwitch(true, change, QStringLiteral("Wi-Fi"), nullptr, switchSt)));
    add(own(new AppCheckbox(true, change, 18, QStringLiteral("Keep"), nullptr, checkboxSt)));
    SettingsRow::Options row;
    row.label = QStringLiteral("Storage");
    // The row needs a tap handler here, since it is tested as a pressable control.
    row.onTap = tap;
    add(own(new SettingsRow(row, nullptr, rowSt)));
    add(own(new ViewAllRow(12, tap, nullptr, viewAllSt)));
    add(own(new AlertBanner(QStringLiteral("Payment failed"), QStringLiteral("Update your card."), &AppColors::error, tap,
                            nullptr, bannerSt)));
    add(own(new BackChip(tap, nullptr, backSt)));
    const QList<QVariant> options{QStringLiteral("Dark"), QStringLiteral("Light")};
    add(own(new SelectBox(options[0], options, {}, {}, QStringLiteral("Theme"), true, nullptr, boxSt)));
    add(own(new InfoButton(QStringLiteral("Sync"), QStringLiteral("Keeps phones in step."), nullptr, tipSt)));
    auto* menu = new AppMenuList(menuEntries("Phone", {"Rename"}), {AppMenuEntry::action(QStringLiteral("Copy"), 1)}, {},
                                 [](const QVariant&) {}, [](int) {}, nullptr, menuSt);
    own(menu);
    // Row 0 is the "Phone" header, so the pressable entry is row 1.
    add(menu->row(1));
    add(menu->quickButtons().value(0));
    AppTextField::Options password;
    password.hint = QStringLiteral("Password");
    // An obscured field is used because the test needs a pressable part inside the field.
    password.obscure = true;
    add(own(new AppTextField(password, nullptr, fieldSt)));
    // The overlay is what the list owns; the toast card is handed the overlay and is not put in
    // the list as well.
    auto* overlay = own(new QWidget);
    overlay->resize(400, 300);
    add((new ToastCard(QStringLiteral("Saved"), &AppColors::online, AppIcons::check, QStringLiteral("Undo"), {}, overlay,
                       toastSt))
            ->action());
    auto* confirm = new ConfirmationSheet(QStringLiteral("Delete"), QStringLiteral("It goes for good."),
                                          QStringLiteral("Delete?"), {}, nullptr, confirmSt);
    own(confirm);
    // One sheet supplies two controls: the cancel line, which uses the sheet's own press style,
    // and the confirm button, which uses the one nested in its confirm style. Both pointers were
    // redirected above.
    add(confirm->cancelLine());
    add(confirm->confirmButton());
    add(own(new ModalCloseButton(QStringLiteral("Close"), tap, nullptr, sheetSt.close)));

    // Sized by owner, so that controls inside a larger widget are laid out by it and get an area
    // to paint.
    for (const auto& owner : owners) owner->resize(owner->sizeHint().expandedTo(QSize(300, 120)));
    std::vector<QImage> before;
    for (PressScale* control : controls) {
        ASSERT_NE(control, nullptr);
        control->setEnabled(false);   // unseen: dimmed at once
        // The shared Press still equals the standard here, so this confirms the starting point
        // before the value is halved.
        EXPECT_DOUBLE_EQ(control->currentOpacity(), style::Press::standard().disabledOpacityDark);
    }
    // Shown only after being disabled, so they appear already dimmed.
    for (const auto& owner : owners) owner->show();
    for (PressScale* control : controls) before.push_back(control->grab().toImage());

    // The one change of the test. No widget is told, so a control that had copied the opacity
    // would keep the old one and fail both checks below.
    press.disabledOpacityDark /= 2;
    for (size_t i = 0; i < controls.size(); ++i) {
        // Names the class of the failing control; the index tells apart controls of the same
        // class.
        SCOPED_TRACE(controls[i]->metaObject()->className());
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(controls[i]->currentOpacity(), press.disabledOpacityDark);
        EXPECT_NE(controls[i]->grab().toImage(), before[i]);
    }
}

// Each button family's own token reaches every button handed its style.
TEST(ControlStyles, AButtonTokenRepaintsEveryButtonGivenTheStyle) {
    style::PrimaryButton primarySt;
    style::SecondaryButton secondarySt;
    style::DestructiveButton destructiveSt;
    style::TextButton textSt;
    style::IconButton iconSt;
    style::Sheet sheetSt;
    style::Switch switchSt;
    style::Checkbox checkboxSt;
    const auto tap = [] {};
    const auto change = [](bool) {};
    // Kept in one list per kind, because each list becomes a family with a token of its own.
    Owned primaries, secondaries, destructives, texts, icons, closes, switches, checkboxes;
    // The two members of a kind differ in label and, where there is one, in state: filled or
    // tinted, on or off. The token must reach both variants.
    for (int i = 0; i < 2; ++i) {
        const QString label = i == 0 ? QStringLiteral("Continue") : QStringLiteral("Save changes");
        primaries.emplace_back(new PrimaryButton(label, tap, nullptr, primarySt));
        secondaries.emplace_back(new SecondaryButton(label, tap, nullptr, secondarySt));
        destructives.emplace_back(new DestructiveButton(label, tap, i == 0, nullptr, destructiveSt));
        texts.emplace_back(new AppTextButton(label, tap, nullptr, textSt));
        icons.emplace_back(new AppIconButton(i == 0 ? AppIcons::close : AppIcons::check, tap, label, {}, {}, {}, nullptr,
                                             iconSt));
        closes.emplace_back(new ModalCloseButton(label, tap, nullptr, sheetSt.close));
        switches.emplace_back(new AppSwitch(i == 0, change, label, nullptr, switchSt));
        checkboxes.emplace_back(new AppCheckbox(i == 0, change, 16 + 2 * i, label, nullptr, checkboxSt));
    }
    // Colours become the marker, while the switch and the check box change a measure, the knob
    // size and the corner ratio, which shows whichever state they are in.
    expectEveryMemberRepaints({
        {"primary buttons", membersOf(primaries), [&] { primarySt.color = marker; }},
        {"secondary buttons", membersOf(secondaries), [&] { secondarySt.background = marker; }},
        {"destructive buttons, filled or tinted", membersOf(destructives), [&] { destructiveSt.color = marker; }},
        {"text buttons", membersOf(texts), [&] { textSt.color = marker; }},
        {"icon buttons", membersOf(icons), [&] { iconSt.background = marker; }},
        {"sheet close buttons", membersOf(closes), [&] { sheetSt.close.background = marker; }},
        {"switches, on or off", membersOf(switches), [&] { switchSt.knob = switchSt.knob / 2; }},
        {"check boxes, on or off", membersOf(checkboxes), [&] { checkboxSt.radiusRatio = 0.5; }},
    }, QSize(160, 0));
}

// The parts of a menu besides its rows: headers, dividers and the quick row, two menus sharing
// one style.
TEST(ControlStyles, AMenuTokenRepaintsEveryHeaderDividerAndQuickButton) {
    style::Menu menuSt;
    // Both menus get the same quick entries but different rows, so a shared token has to reach two
    // layouts.
    const QList<AppMenuEntry> quick{AppMenuEntry::action(QStringLiteral("Copy"), 1),
                                    AppMenuEntry::action(QStringLiteral("Share"), 2)};
    Owned menus;
    menus.emplace_back(new AppMenuList(menuEntries("Phone", {"Rename", "Restart"}), quick, {}, [](const QVariant&) {},
                                       [](int) {}, nullptr, menuSt));
    menus.emplace_back(new AppMenuList(menuEntries("Group", {"Move"}), quick, {}, [](const QVariant&) {}, [](int) {},
                                       nullptr, menuSt));
    std::vector<QWidget*> quickButtons;
    for (const auto& menu : menus) {
        // The menu takes its default width from the options and the height its content asks for;
        // it is shown so that its children are laid out before they are grabbed.
        menu->resize(int(AppMenuOptions{}.width), menu->sizeHint().height());
        menu->show();
        // The cast holds because only AppMenuList objects were put in the list above.
        for (PressScale* button : static_cast<AppMenuList*>(menu.get())->quickButtons()) quickButtons.push_back(button);
    }
    // Headers and dividers are judged on a picture of the whole menu, the quick buttons on
    // pictures of their own. The buttons are children, so they keep the size the menu gave them.
    expectEveryMemberRepaints({
        {"headers", membersOf(menus), [&] { menuSt.muted = marker; }},
        {"dividers", membersOf(menus), [&] { menuSt.divider = marker; }},
        {"quick buttons", quickButtons, [&] { menuSt.quickIcon = menuSt.quickIcon / 2; }},
    });
}

// The tooltip of a quick button, and any other, wakes after the stock style's delay.
TEST(ControlStyles, TooltipsWakeAfterTheStockStylesDelay) {
    style::Stock stockSt;
    // Declared after the stock style and before the menu, so on leaving, the menu goes first, then
    // the standard style returns, and only then is the local style destroyed.
    StandardStockAfter restore;
    AppTheme::applyStock(stockSt);
    AppMenuList menu(menuEntries("Phone", {"Rename"}), {AppMenuEntry::action(QStringLiteral("Copy"), 1)}, {},
                     [](const QVariant&) {}, [](int) {});
    PressScale* quick = menu.quickButtons().value(0);
    ASSERT_NE(quick, nullptr);
    // A quick button shows no row label, so its tooltip has to carry the entry's label.
    EXPECT_EQ(quick->toolTip(), QStringLiteral("Copy"));
    // Asks the button's current style on each call, so a changed delay is seen without applying
    // the style again.
    const auto wakeUp = [&] { return quick->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, quick); };
    EXPECT_EQ(wakeUp(), int(style::Stock::standard().toolTipWakeUp.count()));
    // Halved in the style object only; applyStock is not called a second time.
    stockSt.toolTipWakeUp /= 2;
    EXPECT_EQ(wakeUp(), int(stockSt.toolTipWakeUp.count()));
}

// The tip cards of info marks paint from the style their marks were given.
TEST(ControlStyles, AnInfoTipTokenRepaintsEveryTipCard) {
    style::InfoTip tipSt;
    ReducedMotionGuard still(true);   // no fade: the cards are drawn at once
    // The buttons serve as anchors for the cards and are declared first, so they outlive them.
    InfoButton sync(QStringLiteral("Sync"), QStringLiteral("Keeps phones in step."), nullptr, tipSt);
    InfoButton backup(QStringLiteral("Backup"), QStringLiteral("Saves a copy nightly."), nullptr, tipSt);
    Owned cards;
    // Built directly instead of by hovering or clicking a mark, which leaves out timing and
    // placement.
    cards.emplace_back(new InfoTipCard(sync.title(), QStringLiteral("Keeps phones in step."), &sync, nullptr, tipSt));
    cards.emplace_back(new InfoTipCard(backup.title(), QStringLiteral("Saves a copy nightly."), &backup, nullptr, tipSt));
    // The least size gives each card room for its title and text.
    expectEveryMemberRepaints({{"tip cards", membersOf(cards), [&] { tipSt.surface = marker; }}}, QSize(240, 90));
}

// A family's own token reaches each of its controls: one chip style, three chips.
TEST(ControlStyles, AChipTokenRepaintsEveryChipGivenTheStyle) {
    style::Chip chipSt;
    // Typed as AppChip and not as Owned, because the label is read below to name a failing chip.
    std::vector<std::unique_ptr<AppChip>> chips;
    for (const char* label : {"Online", "Offline", "All"}) {
        chips.emplace_back(new AppChip(QString::fromLatin1(label), false, [] {}, nullptr, chipSt));
        chips.back()->resize(chips.back()->sizeHint());
        // The marker must be absent at first, so that finding it later can come only from the
        // changed token.
        EXPECT_EQ(pixelsNear(chips.back()->grab().toImage(), marker), 0);
    }
    chipSt.fill = marker;
    for (const auto& chip : chips) {
        SCOPED_TRACE(chip->label().toStdString());
        EXPECT_GT(pixelsNear(chip->grab().toImage(), marker), 0);
    }
}

TEST(ControlStyles, AMenuTokenRepaintsEveryRowOfTheMenu) {
    style::Menu menuSt;
    // No header here, so row i of the menu matches entry i of this list.
    QList<AppMenuEntry> entries;
    for (const char* label : {"Rename", "Move to group", "Copy ID"}) {
        AppMenuEntry entry;
        entry.label = QString::fromLatin1(label);
        entry.value = entry.label;
        entries << entry;
    }
    AppMenuList list(entries, {}, {}, [](const QVariant&) {}, [](int) {}, nullptr, menuSt);
    list.resize(232, list.sizeHint().height());
    list.show();
    for (int i = 0; i < entries.size(); ++i) EXPECT_EQ(pixelsNear(list.row(i)->grab().toImage(), marker), 0);

    menuSt.label = marker;
    for (int i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].label.toStdString());
        // Checks the colour the row reports as well as the painted pixels: the first names the
        // exact colour, the second proves it is used for drawing.
        EXPECT_EQ(list.row(i)->labelColor(), marker);
        EXPECT_GT(pixelsNear(list.row(i)->grab().toImage(), marker), 0);
    }
}

TEST(ControlStyles, ATextFieldTokenRepaintsEveryFieldOneLineOrMany) {
    style::TextField fieldSt;
    AppTextField::Options oneLine;
    oneLine.hint = QStringLiteral("Name");
    AppTextField::Options manyLines = oneLine;
    // More than one line makes the field use its many-line form, whose editor is a different
    // widget; both forms must paint the same fill.
    manyLines.maxLines = 3;
    // The window is the parent of both fields and deletes them; it is declared after the style, so
    // they go first.
    QWidget window;
    auto* single = new AppTextField(oneLine, &window, fieldSt);
    auto* multi = new AppTextField(manyLines, &window, fieldSt);
    single->setGeometry(0, 0, 300, 80);
    multi->setGeometry(0, 90, 300, 120);
    window.resize(300, 220);
    window.show();

    // Beside the text, inside the box's border.
    const auto fillOf = [](AppTextField* field) { return field->grab().toImage().pixelColor(6, 26); };
    // Exact equality works here because the sampled point lies in flat fill, away from text and
    // rounded edges.
    EXPECT_EQ(fillOf(single), AppColors::surface1());
    EXPECT_EQ(fillOf(multi), AppColors::surface1());
    fieldSt.fill = marker;
    EXPECT_EQ(fillOf(single), marker);
    EXPECT_EQ(fillOf(multi), marker);
}

// The text and placeholder colours live in the editor's palette. Setting that palette during
// painting would send change events and ask for another repaint, so it has to happen on a palette
// switch alone.
TEST(AppTextField, RestylesItsEditorOnAPaletteSwitchAndNeverWhilePainting) {
    struct Case { AppTextField::Options options; const char* name; };
    AppTextField::Options oneLine;
    oneLine.hint = QStringLiteral("Name");
    AppTextField::Options manyLines = oneLine;
    // A limit of 0 also gives a field of many lines.
    manyLines.maxLines = 0;
    const Case cases[] = {{oneLine, "one line"}, {manyLines, "many lines"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppTextField field(c.options);
        field.resize(300, 120);
        field.show();
        EXPECT_EQ(field.editor()->palette().color(QPalette::Text), AppColors::textPrimary());

        // New tokens alone, without a switch: painting must not pick them up.
        PaletteChanges changes(field.editor());
        {
            // Puts the light tokens in place for this block without announcing a switch, so the
            // field paints while the tokens and its editor disagree.
            PaletteGuard tokens(AppPalette::lightPalette());
            field.repaint();
            (void)field.grab();
        }
        // Neither the repaint nor the grab may have touched the editor's palette.
        EXPECT_EQ(changes.count, 0);
        {
            // Returns to the dark palette at the end of the block, so later tests and the check
            // after the block start from it.
            BackToDark restore;
            // The result reports that a switch took place, which is needed for the next two checks
            // to mean anything.
            EXPECT_TRUE(applyPalette(AppPalette::lightPalette()));
            EXPECT_EQ(field.editor()->palette().color(QPalette::Text), AppPalette::lightPalette().textPrimary);
            EXPECT_EQ(field.editor()->palette().color(QPalette::PlaceholderText), AppPalette::lightPalette().textMuted);
        }
        // The switch back, made by the guard, must have restyled the editor as well.
        EXPECT_EQ(field.editor()->palette().color(QPalette::Text), AppPalette::darkPalette().textPrimary);
    }
}

TEST(ControlStyles, ASelectBoxTokenRepaintsEveryBox) {
    style::SelectBox boxSt;
    const QList<QVariant> options{QStringLiteral("Dark"), QStringLiteral("Light")};
    // The two boxes differ in chosen option and in semantic label; the label also names the
    // failing box.
    SelectBox theme(options[0], options, {}, {}, QStringLiteral("Theme"), true, nullptr, boxSt);
    SelectBox language(options[1], options, {}, {}, QStringLiteral("Language"), true, nullptr, boxSt);
    for (SelectBox* box : {&theme, &language}) {
        box->resize(box->sizeHint());
        EXPECT_EQ(pixelsNear(box->grab().toImage(), marker), 0);
    }
    // The chevron is part of every select box whatever option is chosen, so both boxes must show
    // the marker.
    boxSt.chevronColor = marker;
    for (SelectBox* box : {&theme, &language}) {
        SCOPED_TRACE(box->semanticLabel().toStdString());
        EXPECT_GT(pixelsNear(box->grab().toImage(), marker), 0);
    }
}

TEST(ControlStyles, AnInfoTipTokenRepaintsEveryMark) {
    style::InfoTip tipSt;
    InfoButton first(QStringLiteral("Sync"), QStringLiteral("Keeps phones in step."), nullptr, tipSt);
    InfoButton second(QStringLiteral("Backup"), QStringLiteral("Saves a copy nightly."), nullptr, tipSt);
    // Left at rest, neither hovered nor open, because the token changed below is the idle colour.
    for (InfoButton* mark : {&first, &second}) {
        mark->resize(mark->sizeHint());
        EXPECT_EQ(pixelsNear(mark->grab().toImage(), marker), 0);
    }
    tipSt.iconIdle = marker;
    for (InfoButton* mark : {&first, &second}) {
        SCOPED_TRACE(mark->title().toStdString());
        EXPECT_GT(pixelsNear(mark->grab().toImage(), marker), 0);
    }
}

TEST(ControlStyles, AToastTokenRepaintsEveryCardAndAction) {
    style::Toast toastSt;
    ReducedMotionGuard still(true);   // no entrance: the cards are drawn at once
    // Stands in for the window's toast layer; both cards are placed in it and go with it.
    QWidget overlay;
    overlay.resize(400, 300);
    auto* saved = new ToastCard(QStringLiteral("Saved"), &AppColors::online, AppIcons::check, QStringLiteral("Undo"), {},
                                &overlay, toastSt);
    auto* failed = new ToastCard(QStringLiteral("Not sent"), &AppColors::error, AppIcons::close, QStringLiteral("Retry"), {},
                                 &overlay, toastSt);
    // The cards and their action buttons are children, so they are grabbed at the size they
    // already have. The action family starts from pictures taken after the card surface has
    // changed.
    expectEveryMemberRepaints({
        {"toast cards", {saved, failed}, [&] { toastSt.surface = marker; }},
        {"toast actions", {saved->action(), failed->action()}, [&] { toastSt.action = marker; }},
    });
}

TEST(ControlStyles, ASheetTokenRepaintsEverySheet) {
    style::Sheet sheetSt;
    // The sheets have empty content and different paddings, so what shows the marker is the
    // sheet's own surface.
    AppSheet first(new QWidget, AppSheet::defaultPadding(), nullptr, sheetSt);
    AppSheet second(new QWidget, AppSheet::listPadding(), nullptr, sheetSt);
    for (AppSheet* sheet : {&first, &second}) {
        sheet->resize(300, 120);
        EXPECT_EQ(pixelsNear(sheet->grab().toImage(), marker), 0);
    }
    sheetSt.surface = marker;
    for (AppSheet* sheet : {&first, &second}) EXPECT_GT(pixelsNear(sheet->grab().toImage(), marker), 0);
}

TEST(ControlStyles, ASidePanelTokenRepaintsThePanel) {
    style::SidePanel panelSt;
    // The route calls the builder for its content; an empty widget keeps other colours out of the
    // picture.
    SidePanelRoute route([](QWidget*) { return new QWidget; }, QStringLiteral("Close files"), {}, panelSt);
    route.resize(900, 600);
    // Borrowed from the route, which is given a size first so that its parts have room.
    QWidget* panel = route.panel();
    panel->resize(480, 600);
    EXPECT_EQ(pixelsNear(panel->grab().toImage(), marker), 0);
    // The border is drawn by the panel itself, so the marker shows although the content is empty.
    panelSt.border = marker;
    EXPECT_GT(pixelsNear(panel->grab().toImage(), marker), 0);
}

TEST(ControlStyles, AFieldErrorTokenRepaintsEveryErrorLine) {
    style::FieldError errorSt;
    FieldError alone(QStringLiteral("Wrong code"), {}, {}, nullptr, errorSt);
    // A line with an action lays out its message beside or above a button; the message colour must
    // reach it there too.
    FieldError withAction(QStringLiteral("Expired"), QStringLiteral("Resend"), [] {}, nullptr, errorSt);
    for (FieldError* line : {&alone, &withAction}) {
        // The height is asked for at the chosen width, since the message may wrap.
        line->resize(300, line->heightForWidth(300));
        EXPECT_EQ(pixelsNear(line->grab().toImage(), marker), 0);
    }
    errorSt.message = marker;
    for (FieldError* line : {&alone, &withAction}) {
        SCOPED_TRACE(line->message().toStdString());
        EXPECT_GT(pixelsNear(line->grab().toImage(), marker), 0);
    }
}

TEST(ControlStyles, AConfirmationSheetTokenRepaintsEverySheet) {
    style::ConfirmationSheet sheetSt;
    ConfirmationOptions plain;
    ConfirmationOptions typed;
    // Makes the second sheet ask for this name to be typed, so it has an extra field that the
    // first one lacks.
    typed.typeToConfirm = QStringLiteral("Pixel 8");
    ConfirmationSheet first(QStringLiteral("Delete"), QStringLiteral("It goes for good."), QStringLiteral("Delete?"), plain,
                            nullptr, sheetSt);
    ConfirmationSheet second(QStringLiteral("Reset"), QStringLiteral("Apps and data go."), QStringLiteral("Reset?"), typed,
                             nullptr, sheetSt);
    for (ConfirmationSheet* sheet : {&first, &second}) {
        sheet->resize(400, sheet->heightForWidth(400));
        EXPECT_EQ(pixelsNear(sheet->grab().toImage(), marker), 0);
    }
    // The cancel line is present in both kinds of sheet, so its colour tests both.
    sheetSt.cancel = marker;
    for (ConfirmationSheet* sheet : {&first, &second}) EXPECT_GT(pixelsNear(sheet->grab().toImage(), marker), 0);
}

// One token per indicator style, each handed to two indicators of its kind in the state that
// reads it.
TEST(ControlStyles, AnIndicatorTokenRepaintsEveryIndicatorGivenTheStyle) {
    style::SignalBars barsSt;
    style::ChoiceRing ringSt;
    style::ChoicePill pillSt;
    style::MetaPill metaSt;
    style::StatusBadge badgeSt;
    // Chosen and open controls are kept apart because they read different tokens: a family that
    // mixed them would fail for the members that do not use the changed one.
    Owned bars, chosenRings, openRings, chosenPills, openPills, metas, badges, offlineBadges;
    for (int i = 0; i < 2; ++i) {
        const QString city = i == 0 ? QStringLiteral("Frankfurt") : QStringLiteral("Oslo");
        // Strengths 0 and 1 leave some bars unlit, and only unlit bars are drawn with the dimmed
        // alpha.
        bars.emplace_back(new SignalBars(i, &AppColors::online, nullptr, barsSt));
        chosenRings.emplace_back(new ChoiceRing(true, nullptr, ringSt));
        openRings.emplace_back(new ChoiceRing(false, nullptr, ringSt));
        chosenPills.emplace_back(new ChoicePill(true, city, {}, false, nullptr, pillSt));
        openPills.emplace_back(new ChoicePill(false, city, {}, false, nullptr, pillSt));
        metas.emplace_back(new MetaPill(i == 0 ? QStringLiteral("Android 14") : QStringLiteral("8 GB"), nullptr, metaSt));
        badges.emplace_back(new DeviceStatusBadge(i == 0 ? DeviceStatus::online : DeviceStatus::expired, nullptr, badgeSt));
    }
    // Offline has a fill alpha of its own, so this badge cannot share a family with the other two.
    offlineBadges.emplace_back(new DeviceStatusBadge(DeviceStatus::offline, nullptr, badgeSt));
    // The rings share one style across two families, as do the pills and the badges. That works
    // because each family takes its starting pictures anew.
    expectEveryMemberRepaints({
        {"signal bars", membersOf(bars), [&] { barsSt.dimAlpha = 0.6; }},
        {"selected choice rings", membersOf(chosenRings), [&] { ringSt.selected = marker; }},
        {"open choice rings", membersOf(openRings), [&] { ringSt.ringAlpha = 1; }},
        {"selected choice pills", membersOf(chosenPills), [&] { pillSt.selected = marker; }},
        {"open choice pills", membersOf(openPills), [&] { pillSt.label = marker; }},
        {"meta pills", membersOf(metas), [&] { metaSt.fill = marker; }},
        {"status badges", membersOf(badges), [&] { badgeSt.fillAlpha = 0.5; }},
        {"offline badges", membersOf(offlineBadges), [&] { badgeSt.offlineFillAlpha = 0.5; }},
    });
}

// One token per surface style, each handed to two surfaces of its kind.
TEST(ControlStyles, ASurfaceTokenRepaintsEverySurfaceGivenTheStyle) {
    style::Card cardSt;
    style::SettingsGroup groupSt;
    style::BackChip chipSt;
    style::AlertBanner bannerSt;
    style::ViewAllRow viewAllSt;
    style::Hairline dividerSt;
    // The group reaches its divider style through this pointer, so a change to dividerSt must show
    // without touching the group's own style. Both have to outlive the groups.
    groupSt.divider = &dividerSt;
    Owned cards, groups, chips, banners, viewAlls;
    for (int i = 0; i < 2; ++i) {
        // One raised card and one flat card. Both get a border, so the changed rim width has
        // something to show on each.
        cards.emplace_back(new AppCard(new QWidget, {.padding = QMargins(16, 16, 16, 16), .raised = i == 0,
                                                     .border = ColorRef(&AppColors::border)},
                                       nullptr, cardSt));
        // Two children are the fewest that need a divider between them.
        groups.emplace_back(new SettingsGroup({new QWidget, new QWidget}, nullptr, groupSt));
        chips.emplace_back(new BackChip([] {}, nullptr, chipSt));
        // Different tones, because the fill alpha applies to whichever colour the banner was
        // given.
        banners.emplace_back(new AlertBanner(QStringLiteral("Payment failed"), QStringLiteral("Update your card."),
                                             i == 0 ? ColorRef(&AppColors::error) : ColorRef(&AppColors::warning), [] {},
                                             nullptr, bannerSt));
        viewAlls.emplace_back(new ViewAllRow(12 + i, [] {}, nullptr, viewAllSt));
    }
    // The settings groups appear twice: once for the border from their own style, and once for the
    // divider from the nested one.
    expectEveryMemberRepaints({
        {"cards, raised or not", membersOf(cards), [&] { cardSt.rimWidth = 4; }},
        {"settings groups", membersOf(groups), [&] { groupSt.border = marker; }},
        {"settings group dividers", membersOf(groups), [&] { dividerSt.color = marker; }},
        {"back chips", membersOf(chips), [&] { chipSt.fill = marker; }},
        {"alert banners", membersOf(banners), [&] { bannerSt.fillAlpha = 0.5; }},
        {"view-all rows", membersOf(viewAlls), [&] { viewAllSt.color = marker; }},
    }, QSize(200, 40));
}

// The progress indicators: one token per style, each handed to two indicators of its kind.
TEST(ControlStyles, AProgressIndicatorTokenRepaintsEveryIndicatorGivenTheStyle) {
    style::Spinner spinnerSt;
    style::StatusDot dotSt;
    style::MeterBar meterSt;
    style::Shimmer shimmerSt;
    style::SettingUpLine lineSt;
    // One list per kind, declared after the styles so that the widgets go first.
    std::vector<std::unique_ptr<QWidget>> spinners, dots, meters, skeletons, lines;
    spinners.emplace_back(new Spinner(20, &AppColors::accent, {}, nullptr, spinnerSt));
    spinners.emplace_back(new Spinner(28, &AppColors::online, {}, nullptr, spinnerSt));
    // The glow falls outside the dot's own area, so the frame around it is grabbed instead of the
    // dot.
    dots.push_back(framed(new StatusDot(&AppColors::online, 8, false, {}, nullptr, dotSt)));
    dots.push_back(framed(new StatusDot(&AppColors::warning, 6, false, {}, nullptr, dotSt)));
    // Both bars are partly filled, at 0.3 and 0.8, so some of the track stays visible for the
    // changed colour.
    meters.emplace_back(new MeterBar(0.3, 6, &AppColors::accent, nullptr, meterSt));
    meters.emplace_back(new MeterBar(0.8, 4, &AppColors::warning, nullptr, meterSt));
    // The shimmer wraps a container holding one block, and both are given the same style; the
    // second member is a block on its own, without a shimmer and without a fixed width.
    auto* blocks = new QWidget;
    (new QVBoxLayout(blocks))->addWidget(new SkeletonBlock(120, 11, 6, nullptr, shimmerSt));
    skeletons.emplace_back(new Shimmer(blocks, nullptr, shimmerSt));
    skeletons.emplace_back(new SkeletonBlock({}, 14, 4, nullptr, shimmerSt));
    // A known progress and a progress of 0, so the line is tested for both.
    lines.emplace_back(new SettingUpLine(settingUp(0.37), nullptr, lineSt));
    lines.emplace_back(new SettingUpLine(settingUp(0), nullptr, lineSt));
    // The spinner's track and the dot's glow change in alpha, the other three in colour; the least
    // width of 160 gives the blocks and bars without a width of their own something to fill.
    expectEveryMemberRepaints({
        {"spinners", membersOf(spinners), [&] { spinnerSt.trackAlpha = 1; }},
        {"status dots", membersOf(dots), [&] { dotSt.glowAlpha = 1; }},
        {"meter bars", membersOf(meters), [&] { meterSt.track = marker; }},
        {"shimmers and skeleton blocks", membersOf(skeletons), [&] { shimmerSt.ground = marker; }},
        {"setting-up lines", membersOf(lines), [&] { lineSt.color = marker; }},
    }, QSize(160, 0));
}

// The surfaces added to the styles: one token per style, each handed to two surfaces of its kind.
TEST(ControlStyles, ALayoutSurfaceTokenRepaintsEverySurfaceGivenTheStyle) {
    style::SectionLabel sectionSt;
    style::SettingsRow rowSt;
    style::Hairline hairlineSt;
    style::ScreenHeader headerSt;
    style::EmptyState emptySt;
    style::FactLine factSt;
    style::AmbientGlow glowSt;
    style::BrandMark markSt;
    std::vector<std::unique_ptr<QWidget>> sections, rows, hairlines, headers, empties, facts, glows, marks;
    // The two members of each kind differ in their optional parts, such as an icon, a value, a
    // back button or a trailing widget, because a token could be lost in just one of the layouts.
    for (int i = 0; i < 2; ++i) {
        // The first label has a trailing widget, the second none.
        sections.emplace_back(new SectionLabel(i == 0 ? QStringLiteral("Phones") : QStringLiteral("Groups"),
                                               i == 0 ? new QWidget : nullptr, {}, nullptr, sectionSt));
        SettingsRow::Options row;
        row.label = i == 0 ? QStringLiteral("Wi-Fi") : QStringLiteral("Storage");
        row.icon = i == 0 ? &AppIcons::wifi : nullptr;
        row.value = i == 0 ? QString() : QStringLiteral("12 GB");
        // One row can be tapped and the other cannot. The std::function is written out because a
        // bare lambda and nullptr have no common type for the conditional.
        row.onTap = i == 0 ? std::function<void()>([] {}) : nullptr;
        rows.emplace_back(new SettingsRow(row, nullptr, rowSt));
        // Insets of 0 and then 16 on both sides; the line has to take the new colour at either
        // length.
        hairlines.emplace_back(new Hairline(i * 16, i * 16, nullptr, hairlineSt));
        ScreenHeader::Options header;
        header.title = QStringLiteral("Files");
        header.subtitle = i == 0 ? QStringLiteral("Pixel 8") : QStringLiteral("3 running");
        if (i == 0) header.onBack = [] {};
        headers.emplace_back(new ScreenHeader(header, nullptr, headerSt));
        empties.emplace_back(new EmptyState(new QWidget, QStringLiteral("Nothing here"),
                                            i == 0 ? QStringLiteral("Add a phone.") : QStringLiteral("Add a file."),
                                            QStringLiteral("Add"), [] {}, nullptr, emptySt));
        facts.emplace_back(new FactLine(i == 0 ? QStringLiteral("Backed up") : QStringLiteral("Runs nightly"), AppIcons::check,
                                        &AppColors::online, nullptr, factSt));
        glows.emplace_back(new AmbientGlow(nullptr, glowSt));
        // Marks of 24 and 40, with no tint given, so the colour comes from the style.
        marks.emplace_back(new BrandMark(24 + 16 * i, std::nullopt, nullptr, markSt));
    }
    // The brand mark's dark tint is the one to change because the tests run on the dark palette.
    expectEveryMemberRepaints({
        {"section labels", membersOf(sections), [&] { sectionSt.text = marker; }},
        {"settings rows", membersOf(rows), [&] { rowSt.label = marker; }},
        {"hairlines", membersOf(hairlines), [&] { hairlineSt.color = marker; }},
        {"screen headers", membersOf(headers), [&] { headerSt.subtitle = marker; }},
        {"empty states", membersOf(empties), [&] { emptySt.message = marker; }},
        {"fact lines", membersOf(facts), [&] { factSt.text = marker; }},
        {"ambient glows", membersOf(glows), [&] { glowSt.centreAlpha = 0.5; }},
        {"brand marks", membersOf(marks), [&] { markSt.darkTint = marker; }},
    }, QSize(200, 20));
}

// The settings lines of the preference screens paint from their style; a label with an info
// mark lays the mark out by its style's gap when it is built.
TEST(ControlStyles, ASettingLineTokenRepaintsEveryLine) {
    style::SettingRow lineSt;
    std::vector<std::unique_ptr<QWidget>> lines;
    for (int i = 0; i < 2; ++i) {
        SettingRow::Options line;
        line.label = i == 0 ? QStringLiteral("Sounds") : QStringLiteral("Quality");
        line.hint = i == 0 ? QStringLiteral("Plays the phone's sound") : QStringLiteral("Sharper, or smoother");
        // An empty widget takes the place of the control at the end of the row, so the hint is
        // what changes in the picture.
        lines.emplace_back(new SettingRow(line, new QWidget, nullptr, lineSt));
    }
    // Sized to at least 300 wide, so the hint has room beside the control.
    expectEveryMemberRepaints({{"setting rows", membersOf(lines), [&] { lineSt.hint = marker; }}}, QSize(300, 40));

    style::InfoTip wider;
    // Exactly 10 more than the standard gap, the same 10 by which the mark must move below.
    wider.labelGap = style::InfoTip::standard().labelGap + 10;
    // The mark is drawn by its host over the placeholder, so the gap shows in the layout.
    const auto markLeft = [](const QString& text, const style::InfoTip& st) {
        // Built anew for each style, because the gap is read once, while the label is being built.
        InfoLabel label(new StyledText(text, &AppText::labelLg), AppText::labelLg(), nullptr, st);
        label.resize(label.sizeHint());
        // The label is never shown, so its layout is run by hand; before that the mark's geometry
        // would not be set.
        label.layout()->activate();
        return label.mark()->geometry().left();
    };
    for (const QString& text : {QStringLiteral("Sync"), QStringLiteral("Backups")}) {
        SCOPED_TRACE(text.toStdString());
        // The text takes the same width in both labels, so it cancels out and the difference is
        // the gap alone. Two texts of different length confirm it.
        EXPECT_EQ(markLeft(text, wider), markLeft(text, style::InfoTip::standard()) + 10);
    }
}

// The stock tooltip paints from the stock style the application was given, whatever it says.
TEST(ControlStyles, AStockTokenRepaintsEveryTooltip) {
    style::Stock stockSt;
    // Declared after the stock style, so the tooltip is hidden and the standard style applied
    // before stockSt is destroyed.
    StandardStockAfter restore;
    AppTheme::applyStock(stockSt);
    QWidget anchor;
    anchor.resize(200, 100);
    anchor.show();
    // Shows a tooltip over the anchor and finds the widget Qt draws it with. That class is private
    // to Qt, so it is looked up among the top-level widgets by its class name; null means that
    // none is visible.
    const auto tipFor = [&](const QString& text) -> QWidget* {
        QToolTip::showText(anchor.mapToGlobal(QPoint(20, 20)), text, &anchor);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->inherits("QTipLabel") && top->isVisible()) return top;
        return nullptr;
    };
    for (const char* text : {"Copy ID", "Rename this phone"}) {
        SCOPED_TRACE(text);
        // Set again on each pass, because the pass before left the marker in place and the check
        // for its absence would fail.
        stockSt.toolTipFill = &AppColors::surface3;
        QWidget* tip = tipFor(QString::fromLatin1(text));
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(pixelsNear(tip->grab().toImage(), marker), 0);
        // The tooltip already on screen is grabbed again without being shown anew, so it must read
        // the fill while painting.
        stockSt.toolTipFill = marker;
        EXPECT_GT(pixelsNear(tip->grab().toImage(), marker), 0);
    }
}
