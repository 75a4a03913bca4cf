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
#include "widgets/meta_pill.h"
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
    int near = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) near += colorDistance(image.pixelColor(x, y), color) < 40;
    return near;
}

// Counts the palette changes a widget receives.
class PaletteChanges : public QObject {
public:
    explicit PaletteChanges(QWidget* watched) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange) ++count;
        return false;
    }
};

struct Family {
    const char* name;
    std::vector<std::unique_ptr<QWidget>>* members;
    std::function<void()> change;
};

// Changes each family's token and expects every member of the family to paint differently.
void expectEveryMemberRepaints(const std::vector<Family>& families, QSize least = {}) {
    for (const Family& family : families) {
        SCOPED_TRACE(family.name);
        std::vector<QImage> before;
        for (const auto& member : *family.members) {
            member->resize(member->sizeHint().expandedTo(least));
            before.push_back(member->grab().toImage());
        }
        family.change();
        for (size_t i = 0; i < family.members->size(); ++i) EXPECT_NE((*family.members)[i]->grab().toImage(), before[i]);
    }
}

// A widget inside a window of its own, so that what it paints beside itself (a glow) is seen.
std::unique_ptr<QWidget> framed(QWidget* widget) {
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(widget);
    window->resize(60, 60);
    window->show();
    return window;
}

RozorOdive settingUp(double progress) {
    RozorOdive phone;
    phone.status = DeviceStatus::provisioning;
    phone.setUpProgress = progress;
    return phone;
}

// Puts the standard stock style back, so the application never keeps a test's style.
struct StandardStockAfter {
    StandardStockAfter() = default;
    ~StandardStockAfter() {
        QToolTip::hideText();
        AppTheme::applyStock();
    }
    StandardStockAfter(const StandardStockAfter&) = delete;
    StandardStockAfter& operator=(const StandardStockAfter&) = delete;
};

// Switches the whole process back to the dark palette, as a palette switch does.
struct BackToDark {
    BackToDark() = default;
    ~BackToDark() { applyPalette(AppPalette::darkPalette()); }
    BackToDark(const BackToDark&) = delete;
    BackToDark& operator=(const BackToDark&) = delete;
};

}  // namespace

// Every button of the family dims by the press style it was handed: changing the style's
// disabled opacity repaints all of them at the new one, with nothing else touched.
TEST(ControlStyles, APressTokenRepaintsEveryPressableControl) {
    style::Press press = style::Press::standard();
    style::PrimaryButton primarySt;
    primarySt.press = &press;
    style::SecondaryButton secondarySt;
    secondarySt.press = &press;
    style::DestructiveButton destructiveSt;
    destructiveSt.press = &press;
    style::TextButton textSt;
    textSt.press = &press;
    style::IconButton iconSt;
    iconSt.press = &press;
    style::Chip chipSt;
    chipSt.press = &press;
    style::Switch switchSt;
    switchSt.press = &press;
    style::Checkbox checkboxSt;
    checkboxSt.press = &press;

    const auto tap = [] {};
    const auto change = [](bool) {};
    std::vector<std::unique_ptr<PressScale>> controls;
    controls.emplace_back(new PrimaryButton(QStringLiteral("Continue"), tap, nullptr, primarySt));
    controls.emplace_back(new SecondaryButton(QStringLiteral("Later"), tap, nullptr, secondarySt));
    controls.emplace_back(new DestructiveButton(QStringLiteral("Delete"), tap, true, nullptr, destructiveSt));
    controls.emplace_back(new AppTextButton(QStringLiteral("Forgot password?"), tap, nullptr, textSt));
    controls.emplace_back(new AppIconButton(AppIcons::close, tap, QStringLiteral("Close"), {}, {}, {}, nullptr, iconSt));
    controls.emplace_back(new AppChip(QStringLiteral("Online"), true, tap, nullptr, chipSt));
    controls.emplace_back(new AppSwitch(true, change, QStringLiteral("Wi-Fi"), nullptr, switchSt));
    controls.emplace_back(new AppCheckbox(true, change, 18, QStringLiteral("Keep"), nullptr, checkboxSt));

    std::vector<QImage> before;
    for (const auto& control : controls) {
        control->resize(control->sizeHint().expandedTo(QSize(120, 0)));
        control->setEnabled(false);   // unseen: dimmed at once
        EXPECT_DOUBLE_EQ(control->currentOpacity(), style::Press::standard().disabledOpacityDark);
        before.push_back(control->grab().toImage());
    }

    press.disabledOpacityDark = 0.2;
    for (size_t i = 0; i < controls.size(); ++i) {
        SCOPED_TRACE(controls[i]->metaObject()->className());
        EXPECT_DOUBLE_EQ(controls[i]->currentOpacity(), 0.2);
        EXPECT_NE(controls[i]->grab().toImage(), before[i]);
    }
}

// A family's own token reaches each of its controls: one chip style, three chips.
TEST(ControlStyles, AChipTokenRepaintsEveryChipGivenTheStyle) {
    style::Chip chipSt;
    std::vector<std::unique_ptr<AppChip>> chips;
    for (const char* label : {"Online", "Offline", "All"}) {
        chips.emplace_back(new AppChip(QString::fromLatin1(label), false, [] {}, nullptr, chipSt));
        chips.back()->resize(chips.back()->sizeHint());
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
        EXPECT_EQ(list.row(i)->labelColor(), marker);
        EXPECT_GT(pixelsNear(list.row(i)->grab().toImage(), marker), 0);
    }
}

TEST(ControlStyles, ATextFieldTokenRepaintsEveryFieldOneLineOrMany) {
    style::TextField fieldSt;
    AppTextField::Options oneLine;
    oneLine.hint = QStringLiteral("Name");
    AppTextField::Options manyLines = oneLine;
    manyLines.maxLines = 3;
    QWidget window;
    auto* single = new AppTextField(oneLine, &window, fieldSt);
    auto* multi = new AppTextField(manyLines, &window, fieldSt);
    single->setGeometry(0, 0, 300, 80);
    multi->setGeometry(0, 90, 300, 120);
    window.resize(300, 220);
    window.show();

    // Beside the text, inside the box's border.
    const auto fillOf = [](AppTextField* field) { return field->grab().toImage().pixelColor(6, 26); };
    EXPECT_EQ(fillOf(single), AppColors::surface1());
    EXPECT_EQ(fillOf(multi), AppColors::surface1());
    fieldSt.fill = marker;
    EXPECT_EQ(fillOf(single), marker);
    EXPECT_EQ(fillOf(multi), marker);
}

TEST(AppTextField, RestylesItsEditorOnAPaletteSwitchAndNeverWhilePainting) {
    struct Case { AppTextField::Options options; const char* name; };
    AppTextField::Options oneLine;
    oneLine.hint = QStringLiteral("Name");
    AppTextField::Options manyLines = oneLine;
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
            PaletteGuard tokens(AppPalette::lightPalette());
            field.repaint();
            (void)field.grab();
        }
        EXPECT_EQ(changes.count, 0);
        {
            BackToDark restore;
            EXPECT_TRUE(applyPalette(AppPalette::lightPalette()));
            EXPECT_EQ(field.editor()->palette().color(QPalette::Text), AppPalette::lightPalette().textPrimary);
            EXPECT_EQ(field.editor()->palette().color(QPalette::PlaceholderText), AppPalette::lightPalette().textMuted);
        }
        EXPECT_EQ(field.editor()->palette().color(QPalette::Text), AppPalette::darkPalette().textPrimary);
    }
}

TEST(ControlStyles, ASelectBoxTokenRepaintsEveryBox) {
    style::SelectBox boxSt;
    const QList<QVariant> options{QStringLiteral("Dark"), QStringLiteral("Light")};
    SelectBox theme(options[0], options, {}, {}, QStringLiteral("Theme"), true, nullptr, boxSt);
    SelectBox language(options[1], options, {}, {}, QStringLiteral("Language"), true, nullptr, boxSt);
    for (SelectBox* box : {&theme, &language}) {
        box->resize(box->sizeHint());
        EXPECT_EQ(pixelsNear(box->grab().toImage(), marker), 0);
    }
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

TEST(ControlStyles, AToastTokenRepaintsTheCard) {
    style::Toast toastSt;
    ReducedMotionGuard still(true);   // no entrance: the card is drawn at once
    QWidget overlay;
    overlay.resize(400, 300);
    auto* card = new ToastCard(QStringLiteral("Saved"), &AppColors::online, AppIcons::check, QStringLiteral("Undo"), {},
                               &overlay, toastSt);
    EXPECT_EQ(pixelsNear(card->grab().toImage(), marker), 0);
    toastSt.surface = marker;
    toastSt.action = marker;
    EXPECT_GT(pixelsNear(card->grab().toImage(), marker), 0);
    EXPECT_GT(pixelsNear(card->action()->grab().toImage(), marker), 0);
}

TEST(ControlStyles, ASheetTokenRepaintsEverySheet) {
    style::Sheet sheetSt;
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
    SidePanelRoute route([](QWidget*) { return new QWidget; }, QStringLiteral("Close files"), {}, panelSt);
    route.resize(900, 600);
    QWidget* panel = route.panel();
    panel->resize(480, 600);
    EXPECT_EQ(pixelsNear(panel->grab().toImage(), marker), 0);
    panelSt.border = marker;
    EXPECT_GT(pixelsNear(panel->grab().toImage(), marker), 0);
}

TEST(ControlStyles, AFieldErrorTokenRepaintsEveryErrorLine) {
    style::FieldError errorSt;
    FieldError alone(QStringLiteral("Wrong code"), {}, {}, nullptr, errorSt);
    FieldError withAction(QStringLiteral("Expired"), QStringLiteral("Resend"), [] {}, nullptr, errorSt);
    for (FieldError* line : {&alone, &withAction}) {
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
    typed.typeToConfirm = QStringLiteral("Pixel 8");
    ConfirmationSheet first(QStringLiteral("Delete"), QStringLiteral("It goes for good."), QStringLiteral("Delete?"), plain,
                            nullptr, sheetSt);
    ConfirmationSheet second(QStringLiteral("Reset"), QStringLiteral("Apps and data go."), QStringLiteral("Reset?"), typed,
                             nullptr, sheetSt);
    for (ConfirmationSheet* sheet : {&first, &second}) {
        sheet->resize(400, sheet->heightForWidth(400));
        EXPECT_EQ(pixelsNear(sheet->grab().toImage(), marker), 0);
    }
    sheetSt.cancel = marker;
    for (ConfirmationSheet* sheet : {&first, &second}) EXPECT_GT(pixelsNear(sheet->grab().toImage(), marker), 0);
}

// One token per indicator style, each handed to two indicators of its kind.
TEST(ControlStyles, AnIndicatorTokenRepaintsEveryIndicatorGivenTheStyle) {
    style::SignalBars barsSt;
    style::ChoiceRing ringSt;
    style::ChoicePill pillSt;
    style::MetaPill metaSt;
    style::StatusBadge badgeSt;
    std::vector<std::unique_ptr<QWidget>> bars, rings, pills, metas, badges;
    for (int i = 0; i < 2; ++i) {
        bars.emplace_back(new SignalBars(i, &AppColors::online, nullptr, barsSt));
        rings.emplace_back(new ChoiceRing(i == 0, nullptr, ringSt));
        pills.emplace_back(new ChoicePill(i == 0, QStringLiteral("Frankfurt"), {}, false, nullptr, pillSt));
        metas.emplace_back(new MetaPill(i == 0 ? QStringLiteral("Android 14") : QStringLiteral("8 GB"), nullptr, metaSt));
        badges.emplace_back(new DeviceStatusBadge(i == 0 ? DeviceStatus::online : DeviceStatus::offline, nullptr, badgeSt));
    }
    expectEveryMemberRepaints({
        {"signal bars", &bars, [&] { barsSt.dimAlpha = 0.6; }},
        {"choice rings", &rings, [&] { ringSt.selected = marker; ringSt.ringAlpha = 1; }},
        {"choice pills", &pills, [&] { pillSt.selectedBorderAlpha = 1; pillSt.label = marker; }},
        {"meta pills", &metas, [&] { metaSt.fill = marker; }},
        {"status badges", &badges, [&] { badgeSt.fillAlpha = 0.5; badgeSt.offlineFillAlpha = 0.5; }},
    });
}

// One token per surface style, each handed to two surfaces of its kind.
TEST(ControlStyles, ASurfaceTokenRepaintsEverySurfaceGivenTheStyle) {
    style::Card cardSt;
    style::SettingsGroup groupSt;
    style::BackChip chipSt;
    style::AlertBanner bannerSt;
    style::ViewAllRow viewAllSt;
    std::vector<std::unique_ptr<QWidget>> cards, groups, chips, banners, viewAlls;
    for (int i = 0; i < 2; ++i) {
        cards.emplace_back(new AppCard(new QWidget, {.padding = QMargins(16, 16, 16, 16), .raised = i == 0,
                                                     .border = ColorRef(&AppColors::border)},
                                       nullptr, cardSt));
        groups.emplace_back(new SettingsGroup({new QWidget, new QWidget}, nullptr, groupSt));
        chips.emplace_back(new BackChip([] {}, nullptr, chipSt));
        banners.emplace_back(new AlertBanner(QStringLiteral("Payment failed"), QStringLiteral("Update your card."),
                                             i == 0 ? ColorRef(&AppColors::error) : ColorRef(&AppColors::warning), [] {},
                                             nullptr, bannerSt));
        viewAlls.emplace_back(new ViewAllRow(12 + i, [] {}, nullptr, viewAllSt));
    }
    expectEveryMemberRepaints({
        {"cards", &cards, [&] { cardSt.face = marker; cardSt.raisedFace = marker; }},
        {"settings groups", &groups, [&] { groupSt.border = marker; }},
        {"back chips", &chips, [&] { chipSt.fill = marker; }},
        {"alert banners", &banners, [&] { bannerSt.fillAlpha = 0.5; }},
        {"view-all rows", &viewAlls, [&] { viewAllSt.color = marker; }},
    }, QSize(200, 40));
}

// The progress indicators: one token per style, each handed to two indicators of its kind.
TEST(ControlStyles, AProgressIndicatorTokenRepaintsEveryIndicatorGivenTheStyle) {
    style::Spinner spinnerSt;
    style::StatusDot dotSt;
    style::MeterBar meterSt;
    style::Shimmer shimmerSt;
    style::SettingUpLine lineSt;
    std::vector<std::unique_ptr<QWidget>> spinners, dots, meters, skeletons, lines;
    spinners.emplace_back(new Spinner(20, &AppColors::accent, {}, nullptr, spinnerSt));
    spinners.emplace_back(new Spinner(28, &AppColors::online, {}, nullptr, spinnerSt));
    dots.push_back(framed(new StatusDot(&AppColors::online, 8, false, {}, nullptr, dotSt)));
    dots.push_back(framed(new StatusDot(&AppColors::warning, 6, false, {}, nullptr, dotSt)));
    meters.emplace_back(new MeterBar(0.3, 6, &AppColors::accent, nullptr, meterSt));
    meters.emplace_back(new MeterBar(0.8, 4, &AppColors::warning, nullptr, meterSt));
    auto* blocks = new QWidget;
    (new QVBoxLayout(blocks))->addWidget(new SkeletonBlock(120, 11, 6, nullptr, shimmerSt));
    skeletons.emplace_back(new Shimmer(blocks, nullptr, shimmerSt));
    skeletons.emplace_back(new SkeletonBlock({}, 14, 4, nullptr, shimmerSt));
    lines.emplace_back(new SettingUpLine(settingUp(0.37), nullptr, lineSt));
    lines.emplace_back(new SettingUpLine(settingUp(0), nullptr, lineSt));
    expectEveryMemberRepaints({
        {"spinners", &spinners, [&] { spinnerSt.trackAlpha = 1; }},
        {"status dots", &dots, [&] { dotSt.glowAlpha = 1; }},
        {"meter bars", &meters, [&] { meterSt.track = marker; }},
        {"shimmers and skeleton blocks", &skeletons, [&] { shimmerSt.ground = marker; }},
        {"setting-up lines", &lines, [&] { lineSt.color = marker; }},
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
    for (int i = 0; i < 2; ++i) {
        sections.emplace_back(new SectionLabel(i == 0 ? QStringLiteral("Phones") : QStringLiteral("Groups"),
                                               i == 0 ? new QWidget : nullptr, {}, nullptr, sectionSt));
        SettingsRow::Options row;
        row.label = i == 0 ? QStringLiteral("Wi-Fi") : QStringLiteral("Storage");
        row.icon = i == 0 ? &AppIcons::wifi : nullptr;
        row.value = i == 0 ? QString() : QStringLiteral("12 GB");
        row.onTap = i == 0 ? std::function<void()>([] {}) : nullptr;
        rows.emplace_back(new SettingsRow(row, nullptr, rowSt));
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
        marks.emplace_back(new BrandMark(24 + 16 * i, std::nullopt, nullptr, markSt));
    }
    expectEveryMemberRepaints({
        {"section labels", &sections, [&] { sectionSt.text = marker; }},
        {"settings rows", &rows, [&] { rowSt.label = marker; }},
        {"hairlines", &hairlines, [&] { hairlineSt.color = marker; }},
        {"screen headers", &headers, [&] { headerSt.subtitle = marker; }},
        {"empty states", &empties, [&] { emptySt.message = marker; }},
        {"fact lines", &facts, [&] { factSt.text = marker; }},
        {"ambient glows", &glows, [&] { glowSt.centreAlpha = 0.5; }},
        {"brand marks", &marks, [&] { markSt.darkTint = marker; }},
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
        lines.emplace_back(new SettingRow(line, new QWidget, nullptr, lineSt));
    }
    expectEveryMemberRepaints({{"setting rows", &lines, [&] { lineSt.hint = marker; }}}, QSize(300, 40));

    style::InfoTip wider;
    wider.labelGap = style::InfoTip::standard().labelGap + 10;
    // The mark is drawn by its host over the placeholder, so the gap shows in the layout.
    const auto markLeft = [](const QString& text, const style::InfoTip& st) {
        InfoLabel label(new StyledText(text, &AppText::labelLg), AppText::labelLg(), nullptr, st);
        label.resize(label.sizeHint());
        label.layout()->activate();
        return label.mark()->geometry().left();
    };
    for (const QString& text : {QStringLiteral("Sync"), QStringLiteral("Backups")}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(markLeft(text, wider), markLeft(text, style::InfoTip::standard()) + 10);
    }
}

// The stock tooltip paints from the stock style the application was given, whatever it says.
TEST(ControlStyles, AStockTokenRepaintsEveryTooltip) {
    style::Stock stockSt;
    StandardStockAfter restore;
    AppTheme::applyStock(stockSt);
    QWidget anchor;
    anchor.resize(200, 100);
    anchor.show();
    const auto tipFor = [&](const QString& text) -> QWidget* {
        QToolTip::showText(anchor.mapToGlobal(QPoint(20, 20)), text, &anchor);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->inherits("QTipLabel") && top->isVisible()) return top;
        return nullptr;
    };
    for (const char* text : {"Copy ID", "Rename this phone"}) {
        SCOPED_TRACE(text);
        stockSt.toolTipFill = &AppColors::surface3;
        QWidget* tip = tipFor(QString::fromLatin1(text));
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(pixelsNear(tip->grab().toImage(), marker), 0);
        stockSt.toolTipFill = marker;
        EXPECT_GT(pixelsNear(tip->grab().toImage(), marker), 0);
    }
}
