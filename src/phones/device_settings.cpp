/*
 * Builds the settings page of one phone and keeps it in step with the app state. After the first
 * show, changes in the session or phones state lead to rebuild(), which looks the phone up by id,
 * refreshes the header and derives a shape, the list of optional parts this phone gets. The shape
 * keys the slot holding the sections, so the row set follows the shape while values are pushed
 * into the rows afterwards. Edits go the other way, from a row's callback into the phones state.
 * If the phone is gone, the sections are hidden and the page is left.
 */
#include "phones/device_settings.h"

#include "api/api_exception.h"
#include "phones/danger_group.h"
#include "phones/device_settings_rows.h"
#include "phones/leave_gone_phone.h"
#include "phones/phone_actions.h"
#include "phones/root_access_sheet.h"
#include "records/api_device_profile.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/content_column.h"
#include "theme/density.h"
#include "util/detach.h"
#include "widgets/after_frame.h"
#include "widgets/app_icon_button.h"
#include "widgets/app_switch.h"
#include "widgets/device_profile_sheet.h"
#include "widgets/inline_edit_row.h"
#include "widgets/keyed_slot.h"
#include "widgets/modal_close_button.h"
#include "widgets/navigator.h"
#include "widgets/rename_device_sheet.h"
#include "widgets/screen_header.h"
#include "widgets/section_label.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/side_panel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString settingsArea = QStringLiteral("phones[settings]");
constexpr QMargins listMargins{20, 8, 20, 32};
constexpr int sectionGap = 18;
constexpr int nameLimit = 64;
constexpr qreal profileBox = 30;
constexpr qreal profileIcon = 14;
constexpr qreal profileRadius = 8;

// Zeroes the margins and spacing a Qt layout would otherwise take from the style, so the gaps come
// only from the constants above and from explicit spacing.
QVBoxLayout* settingsColumn(QWidget* holder) {
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// A row keeps its design height in its group whatever its trailing control reports.
SettingsRow* heldRow(const SettingsRow::Options& options) {
    auto* row = new SettingsRow(options);
    // A row with a status text needs the taller minimum; options.status alone decides which height
    // applies.
    row->setMinimumHeight(options.status.isEmpty() ? Density::row : Density::rowTall);
    return row;
}

// A matching device profile's name wins over the raw model string, which is the fallback when no
// profile matches.
QString modelValue(const AppState& state, const RozorOdive& phone) {
    const auto profile = state.phones().profileOf(phone);
    return profile ? profile->name() : phone.model;
}

}  // namespace

DeviceSettingsScreen::DeviceSettingsScreen(QString deviceId, QWidget* parent)
    : QWidget(parent), deviceId_(std::move(deviceId)) {
    setAccessibleName(title);
    body_ = new QWidget;
    auto* column = settingsColumn(body_);
    column->setContentsMargins(listMargins);
    headerSlot_ = new KeyedSlot;
    column->addWidget(headerSlot_);
    sectionsSlot_ = new KeyedSlot;
    column->addWidget(sectionsSlot_);
    column->addStretch(1);

    auto* scroll = clearScroll(body_);
    auto* layout = settingsColumn(this);
    layout->addWidget(scroll);
    // The way out is there from the start; the phone's name joins it once the state is read.
    buildHeader(QString());
    // The app state is read from the first show on, not in the constructor. The direct rebuild()
    // fills the page from the state as it stands, and the registered callback handles later
    // changes.
    AppScope::onFirstShow(this, [this] {
        AppScope::of(this, StatePart::session | StatePart::phones, [this] { rebuild(); });
        rebuild();
    });
}

void DeviceSettingsScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::pageOf(this));
}

// Null until rebuild() has first placed the sections, so callers check it before use.
QWidget* DeviceSettingsScreen::content() const { return sectionsSlot_->view(); }

QStringList DeviceSettingsScreen::sections() const {
    QStringList labels;
    QWidget* shown = content();
    if (!shown) return labels;
    // Visibility is asked relative to the sections widget, so a label counts even while the page
    // itself is not on screen.
    for (const SectionLabel* label : shown->findChildren<SectionLabel*>())
        if (label->isVisibleTo(shown)) labels << label->shownText();
    return labels;
}

void DeviceSettingsScreen::rebuild() {
    AppState& state = AppScope::read(this);
    // Looked up again on each rebuild instead of being kept, because the phone can leave the state
    // between two calls.
    const RozorOdive* phone = state.phones().deviceOrNull(deviceId_);
    // Without the phone only the way out stays.
    if (QWidget* shown = content()) shown->setVisible(phone != nullptr);
    if (!phone) {
        // The way out stays; the name and code of a phone no longer here do not.
        buildHeader({});
        leaveGonePhone(this, state, deviceId_);
        return;
    }
    // The profiles once per account; a later build while they load shares the load.
    // The list's ground: the page itself lies wholly under its scroll area and is never painted.
    afterNextFrame(body_, life_.guard([this] {
        // This runs a frame later, when the page may already be hidden, so visibility is checked
        // before a load is started.
        if (isVisible()) detach(AppScope::read(this).phones().loadDeviceProfiles(), settingsArea);
    }));

    buildHeader(phone->name + QStringLiteral(" · ") + phone->deviceCode);

    const PhonesArea& phones = state.phones();
    const bool own = !phone->sharedFrom;
    const bool profiles = phones.deviceProfilesSupported() && !phones.deviceProfiles().isEmpty();
    // An enabled root keeps its row even when the plan does not offer root: with rootAvailable
    // false and rootEnabled true the switch is still shown.
    const bool root = phone->plan.rootAvailable || phone->rootEnabled;
    // buildSections() reads these by index, so a missing part stays as an empty string to hold its
    // place. An own phone with an editable model and root, but no restart schedule, gives the key
    // "own|model|||root".
    const QStringList shape{own ? QStringLiteral("own") : QStringLiteral("shared"),
                            phones.modelEditable() ? QStringLiteral("model") : QString(),
                            QString(),
                            own && phones.restartScheduleSupported() ? QStringLiteral("restart") : QString(),
                            root ? QStringLiteral("root") : QString()};
    // Only what decides which rows exist is in the key. A rename leaves it unchanged, so the new
    // name reaches the row through the setters below.
    sectionsSlot_->place(shape.join(u'|'), [this, &shape] { return buildSections(shape); });
    // The setters must come after place(), since building the sections replaces these row
    // pointers. Rows that depend on the shape are null when left out, hence the checks.
    androidRow_->setValue(phone->androidLabel);
    regionRow_->setValue(phone->region.name + QStringLiteral(" · ") + phone->region.zone);
    if (nameRow_) nameRow_->setValue(phone->name);
    if (modelRow_) modelRow_->setValue(modelValue(state, *phone));
    if (rootSwitch_) rootSwitch_->setValue(phone->rootEnabled);
    // Shown in place: the profiles arrive after the page, often while a row is in use.
    if (profileButton_) profileButton_->setVisible(profiles);
}

void DeviceSettingsScreen::buildHeader(const QString& subtitle) {
    // In the side panel the way out is a close button, on a page the back chip.
    const bool inPanel = SidePanel::of(this);
    // The surroundings are part of the key, so a page that finds itself in a side panel on a later
    // call gets the close button instead of the back chip.
    auto* header = headerSlot_->place(inPanel ? QStringLiteral("panel") : QStringLiteral("page"), [this, inPanel] {
        ScreenHeader::Options options{.title = title, .subtitle = {}, .onBack = {}, .trailing = nullptr, .titleStyle = std::nullopt};
        if (inPanel) {
            options.trailing = new ModalCloseButton(closeLabel, life_.guard([this] { SidePanel::close(this); }));
        } else {
            options.onBack = life_.guard([this] {
                if (Navigator* navigator = Navigator::of(this)) navigator->maybePop();
            });
        }
        return new ScreenHeader(options);
    });
    // Set outside the builder so that a header that is already in place also takes the new text.
    header->setSubtitle(subtitle);
}

QWidget* DeviceSettingsScreen::buildSections(const QStringList& shape) {
    AppState& state = AppScope::read(this);
    // Dereferenced without a check: the phone must exist here, which holds because rebuild()
    // returns before placing the sections when it does not.
    const RozorOdive& phone = *state.phones().deviceOrNull(deviceId_);
    const bool own = shape[0] == u"own";
    // The save callbacks are coroutines and test this pointer before touching the page. If the
    // page is gone they return no error text.
    const QPointer<DeviceSettingsScreen> self(this);

    auto* content = new QWidget;
    auto* column = settingsColumn(content);
    // The gap goes above each section, so the first one is also set apart from the header.
    const auto section = [&](const QString& label, QWidget* group) {
        column->addSpacing(sectionGap);
        column->addWidget(new SectionLabel(label));
        column->addWidget(group);
    };

    QList<QWidget*> general;
    nameRow_ = new InlineEditRow({.label = QStringLiteral("Device name"),
                                  .value = phone.name,
                                  .placeholder = {},
                                  .hint = QStringLiteral("My Cloud Phone"),
                                  .maxLength = nameLimit,
                                  .onSave = [self](QString text) -> QCoro::Task<std::optional<QString>> {
                                      if (!self) co_return std::nullopt;
                                      co_return co_await self->saveText(false, std::move(text));
                                  },
                                  .trailing = nullptr});
    general << nameRow_;
    // Cleared first, because the previous sections may have had a model row and these may not;
    // rebuild() relies on null meaning absent.
    modelRow_ = nullptr;
    profileButton_ = nullptr;
    if (!shape[1].isEmpty()) {
        // The row shows and hides its trailing view while editing; the button within it is ours.
        auto* chooser = new QWidget;
        auto* holder = new QHBoxLayout(chooser);
        holder->setContentsMargins(0, 0, 0, 0);
        profileButton_ = new AppIconButton(AppIcons::chevronDown, life_.guard([this] {
            detach(showDeviceProfileSheet(this, deviceId_), settingsArea);
        }), profileLabel, profileBox, profileIcon, profileRadius);
        // Starts hidden; rebuild() shows it once profiles are supported and the list is not empty.
        // Keeping this out of the shape means their arrival does not change the key.
        profileButton_->setVisible(false);
        holder->addWidget(profileButton_);
        modelRow_ = new InlineEditRow({.label = QStringLiteral("Model"),
                                       .value = modelValue(state, phone),
                                       .placeholder = QStringLiteral("Not set"),
                                       .hint = QStringLiteral("Pixel 8"),
                                       .maxLength = nameLimit,
                                       .onSave = [self](QString text) -> QCoro::Task<std::optional<QString>> {
                                           if (!self) co_return std::nullopt;
                                           co_return co_await self->saveText(true, std::move(text));
                                       },
                                       .trailing = chooser});
        general << modelRow_;
    }
    // A read-only row with just its label; rebuild() fills in the value right after the sections
    // are placed.
    const auto fact = [](const QString& label) {
        SettingsRow::Options options;
        options.label = label;
        return heldRow(options);
    };
    androidRow_ = fact(QStringLiteral("Android version"));
    regionRow_ = fact(QStringLiteral("Region"));
    general << androidRow_ << regionRow_;
    section(QStringLiteral("General"), new SettingsGroup(general));

    if (!shape[3].isEmpty()) section(QStringLiteral("Behavior"), new SettingsGroup({new RestartSwitchRow(deviceId_)}));

    QList<QWidget*> access;
    rootSwitch_ = nullptr;
    if (!shape[4].isEmpty()) {
        // Stays empty for a shared phone, whose switch is also disabled below: it shows the root
        // state but cannot change it.
        AppSwitch::ChangeAction change;
        if (own)
            change = life_.guard([this](bool enabled) { toggleRoot(enabled); });
        rootSwitch_ = new AppSwitch(phone.rootEnabled, change, QStringLiteral("Root access"));
        rootSwitch_->setEnabled(own);
        SettingsRow::Options options;
        options.label = QStringLiteral("Root access");
        options.icon = &AppIcons::key;
        options.status = QStringLiteral("Lets supported apps take administrative control inside this phone. Your phone "
                                        "restarts when this changes, either way.");
        options.trailing = rootSwitch_;
        access << heldRow(options);
    }
    // The last access row depends on ownership: an owner gets the proxy row, while someone the
    // phone is shared with gets the way to leave it.
    if (own) {
        access << new ProxyRow(deviceId_);
    } else {
        SettingsRow::Options options;
        options.label = QStringLiteral("Leave this phone");
        options.labelColor = ColorRef(&AppColors::error);
        options.chevron = true;
        options.onTap = life_.guard([this] { detach(leaveSharedDevice(this, deviceId_), settingsArea); });
        access << heldRow(options);
    }
    section(QStringLiteral("Access"), new SettingsGroup(access));

    if (own) section(QStringLiteral("Reset & delete"), new DangerGroup(deviceId_));

    return content;
}

void DeviceSettingsScreen::toggleRoot(bool enabled) {
    // The change waits for the confirmation. By then the page may be hidden or the phone gone, so
    // both are checked again before root is set and the toast shown.
    life_.start(confirmRootChange(this, deviceId_, enabled), settingsArea, [this, enabled](bool confirmed) {
        if (!confirmed || !isVisible()) return;
        AppState& state = AppScope::read(this);
        if (!state.phones().deviceOrNull(deviceId_)) return;
        state.phones().setRoot(deviceId_, enabled);
        toastRootChange(this, enabled);
    });
}

// Saves the model when `model` is true, otherwise the name. An empty result means success; an
// ApiException becomes the text handed back to the row, and other exceptions pass through to the
// caller.
QCoro::Task<std::optional<QString>> DeviceSettingsScreen::saveText(bool model, QString text) {
    AppState& state = AppScope::read(this);
    try {
        if (model) co_await state.phones().setModel(deviceId_, text);
        else co_await state.phones().rename(deviceId_, text);
    } catch (const ApiException& error) {
        co_return deviceTextSaveError(error);
    }
    co_return std::nullopt;
}

// The id is taken by value so the coroutine holds its own copy across the wait, and the panel's
// factory captures another.
QCoro::Task<> showDeviceSettings(QWidget* context, QString deviceId) {
    co_await showSidePanel(
        context, [deviceId](QWidget* parent) { return new DeviceSettingsScreen(deviceId, parent); },
        DeviceSettingsScreen::closeLabel);
}
