/*
 * Shows one phone, looked up by id in the application state, as a bar above its viewer. On its
 * first show the stage subscribes to the state and runs refresh(), which builds the content when
 * there is none, updates the bar while the content stands, and deletes the content when the record
 * is gone. The callbacks that open a window keep only the id and look the record up when they run.
 * The free functions at the end serve the ways into and out of the stage: holding back a phone in
 * setup, wording the wait, and moving to a window.
 */
#include "viewer/device_stage.h"

#include "desktop/viewer_host.h"
#include "models/rozor_odive.h"
#include "phones/device_settings.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "viewer/viewer_screen.h"
#include "widgets/global_shortcuts.h"
#include "widgets/navigator.h"
#include "widgets/pane_toolbar.h"
#include "widgets/status_dot.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"
#include "widgets/toolbar_button.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

QWidget* barButton(const IconSpec& icon, const QString& label, std::function<void()> action) {
    return new ToolbarButton({.icon = &icon, .label = label, .onTap = std::move(action)});
}

}  // namespace

// ---- The bar

StageBar::StageBar(const RozorOdive& phone, bool windows, QWidget* parent)
    : QWidget(parent),
      phoneId_(phone.id),
      dot_(new StatusDot(QColor::fromRgba(phone.status.color()), dotSize)),
      name_(new StyledText(phone.name, [] { return AppText::labelLg().withWeight(600); })),
      facts_(new StyledText(factsOf(phone), [] { return AppText::caption().withColor(&AppColors::textMuted); })) {
    QList<QWidget*> trailing;
    if (windows) {
        // The record is looked up at the click, since the reference the constructor got may no
        // longer be valid by then. If the phone has been deleted, the click does nothing.
        trailing.append(barButton(AppIcons::popOut, newWindowLabel, life_.guard([this] {
            if (const RozorOdive* shown = AppScope::read(this).phones().deviceOrNull(phoneId_)) popOut(this, *shown);
        })));
    }
    trailing.append(barButton(AppIcons::settings, settingsLabel,
                              life_.guard([this] { detach(showDeviceSettings(this, phoneId_), QStringLiteral("stage")); })));
    trailing.append(barButton(AppIcons::close, closeLabel, life_.guard([this] {
        if (Navigator* navigator = Navigator::of(this)) navigator->maybePop();
    })));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PaneToolbar({dot_, name_, facts_}, trailing));
    // Needed although the children already got their values: the dot's pulse and accessible name
    // are set only in setPhone().
    setPhone(phone);
}

QString StageBar::factsOf(const RozorOdive& phone) {
    QStringList facts;
    if (!phone.model.isEmpty()) facts.append(phone.model);
    // The region stands in only when there is no device code. With no model, no device code,
    // region "de" and the label "Android 14", the text is "DE · Android 14" after two spaces.
    facts.append(phone.deviceCode.isEmpty() ? phone.region.code.toUpper() : phone.deviceCode);
    facts.append(phone.androidLabel);
    return QStringLiteral("  ") + facts.join(QStringLiteral(" · "));
}

void StageBar::setPhone(const RozorOdive& phone) {
    dot_->setColor(QColor::fromRgba(phone.status.color()));
    dot_->setPulse(phone.status.isTransitional(), pulsePeriod);
    dot_->setAccessibleName(phone.status.label());
    name_->setText(phone.name);
    facts_->setText(factsOf(phone));
}

QString StageBar::nameText() const { return name_->text(); }
QString StageBar::factsText() const { return facts_->text(); }

// ---- The stage

DeviceStage::DeviceStage(const QString& phoneId, QWidget* parent) : QWidget(parent), phoneId_(phoneId) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The scope is found from this widget, which may not stand under it yet while the constructor
    // runs, so both the subscription and the first build wait for the first show.
    AppScope::onFirstShow(this, [this] {
        // The bar reads its phone's record alone.
        const StateParts shown = StatePart::session | StatePart::phones;
        AppScope::of(this, shown, [this, shown](const StateChange& change) {
            if (change.touches(shown, phoneId_)) refresh();
        });
        refresh();
    });
}

ViewerScreen* DeviceStage::viewer() const { return viewer_; }

void DeviceStage::refresh() {
    const RozorOdive* phone = AppScope::read(this).phones().deviceOrNull(phoneId_);
    // The bar and the viewer go with the content that holds them, and their QPointers turn null.
    // bar() and viewer() then answer null, and a phone that comes back under this id is built
    // anew.
    if (!phone) {
        // Deleted meanwhile: nothing but the ground.
        delete content_.data();
        return;
    }
    // A changed record reaches only the bar. Building again would replace the running viewer for a
    // mere change of name or status.
    if (!content_) return build(*phone);
    if (bar_) bar_->setPhone(*phone);
}

void DeviceStage::build(const RozorOdive& phone) {
    const bool windows = ViewerHost::instance().supported();
    auto* column = new QWidget;
    auto* inColumn = new QVBoxLayout(column);
    inColumn->setContentsMargins(0, 0, 0, 0);
    inColumn->setSpacing(0);
    bar_ = new StageBar(phone, windows);
    inColumn->addWidget(bar_);
    viewer_ = new ViewerScreen(phoneId_, ViewerChrome::inApp);
    inColumn->addWidget(new StagePageScope(viewer_), 1);

    ShortcutBindings bindings;
    // The same condition gives the bar its "New window" button, so the shortcut and the button
    // come and go together.
    if (windows) {
        bindings.append({GlobalShortcuts::control(Qt::Key_O, true), life_.guard([this] {
                             if (const RozorOdive* shown = AppScope::read(this).phones().deviceOrNull(phoneId_)) popOut(this, *shown);
                         })});
    }
    content_ = new GlobalShortcuts(bindings, column);
    layout()->addWidget(content_);
}

void DeviceStage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), AppColors::bg()); }

// ---- Scopes and entries

DeviceStageScope::DeviceStageScope(OpenPhone openPhone, QWidget* child, QWidget* parent)
    : SingleChildFrame(child, parent), openPhone_(std::move(openPhone)) {}

bool holdForSetup(QWidget* context, const RozorOdive* phone) {
    // A null record is not held: openPhone() then goes on with the id alone.
    if (!phone || phone->status != DeviceStatus::provisioning) return false;
    ToastOptions options;
    options.icon = &AppIcons::clock;
    options.accent = ColorRef(&AppColors::accent);
    Toast::show(context, QString::fromUtf8(stillSettingUpMessage), options);
    return true;
}

QString notReadyNote(const RozorOdive* phone) {
    if (phone && phone->status == DeviceStatus::provisioning)
        return QStringLiteral("This phone is still setting up. It will be ready in a few minutes.");
    return QStringLiteral("This phone is starting. It will be ready shortly.");
}

void popOut(QWidget* context, const RozorOdive& phone) {
    // Copied before the pop, because closing the page may end both `context` and the record behind
    // `phone`. Nothing after maybePop() may use either of them.
    const QString id = phone.id;
    const QString name = phone.name;
    if (Navigator* navigator = Navigator::of(context)) navigator->maybePop();
    // Not awaited: an open window comes to the front, and a failure to start says nothing here.
    detach(ViewerHost::instance().open(id, name), QStringLiteral("stage"));
}
