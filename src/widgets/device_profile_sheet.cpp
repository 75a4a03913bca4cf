#include "widgets/device_profile_sheet.h"

#include "api/api_exception.h"
#include "records/api_device_profile.h"
#include "records/api_profile_apply.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/icon_painter.h"
#include "theme/app_text.h"
#include "theme/density.h"
#include "util/detach.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/fit_scroll.h"
#include "widgets/keyed_slot.h"
#include "widgets/modal_route.h"
#include "widgets/navigator.h"
#include "widgets/rename_device_sheet.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

const QString sheetArea = QStringLiteral("phones[profile]");
constexpr int textGap = 3;
constexpr int listGap = 14;
constexpr int checkSize = 16;
constexpr int listMaxHeight = 420;

// The check at the end of the chosen profile's row.
class CheckMark final : public QWidget {
public:
    CheckMark() { setFixedSize(checkSize, checkSize); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        IconPainter::paint(painter, AppIcons::check, QRectF(rect()), AppColors::accent());
    }
};

}  // namespace

std::optional<ProfileToast> profileAppliedToast(int outcome, const QString& name, const QString& restartError) {
    switch (outcome) {
    case ProfileApplyOutcome::restarting: return ProfileToast{name + QStringLiteral(" set; restarting your phone"), false};
    case ProfileApplyOutcome::modelPending:
        return ProfileToast{name + QStringLiteral(" set; it applies at the next restart"), false};
    case ProfileApplyOutcome::restartError:
        return ProfileToast{name + QStringLiteral(" set, but the phone couldn't restart") +
                                (restartError.isEmpty() ? QString() : QStringLiteral(" (") + restartError + u')') +
                                QStringLiteral(". Restart it yourself to apply it"),
                            true};
    default: return std::nullopt;
    }
}

DeviceProfileSheet::DeviceProfileSheet(QString deviceId, QWidget* opener, QWidget* parent)
    : QWidget(parent), deviceId_(std::move(deviceId)), opener_(opener), applyAction_(sheetArea) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new StyledText(QStringLiteral("Model"), [] { return AppText::headingSm(); }));
    layout->addSpacing(textGap);
    layout->addWidget(new StyledText(QStringLiteral("The handset your phone presents as. Changing it restarts the phone."),
                                     [] { return AppText::bodyXs().withColor(&AppColors::textSecondary); }, true));
    layout->addSpacing(listGap);
    rows_ = new KeyedSlot;
    layout->addWidget(rows_);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(column, AppSheet::defaultPadding(), this));
    setAccessibleName(QStringLiteral("Model"));
    AppScope::onFirstShow(this, [this] {
        AppScope::of(this, StatePart::session | StatePart::phones, [this] { rebuild(); });
        rebuild();
    });
}

void DeviceProfileSheet::rebuild() {
    AppState& state = AppScope::read(this);
    const RozorOdive* phone = state.phones().deviceOrNull(deviceId_);
    if (!phone) {
        if (ModalRoute* route = ModalRoute::of(this)) route->close(false);
        return;
    }
    const QString chosen = phone->modelProfile.value_or(QStringLiteral("pixel-9"));
    const QList<ApiDeviceProfile>& profiles = state.phones().deviceProfiles();
    // The rows are made again when a profile comes, goes, becomes ready or is chosen, and when a
    // change starts or ends saving: meanwhile they take no taps.
    QStringList key{chosen, busy_ ? QStringLiteral("busy") : QString()};
    for (const ApiDeviceProfile& profile : profiles)
        key << profile.id() + (profile.completeFor(phone->androidVersion) ? QStringLiteral("|ready") : QString());
    rows_->place(key.join(u'\n'), [&] { return profileRows(profiles, *phone, chosen); });
    for (qsizetype i = 0; i < profileRows_.size() && i < profiles.size(); ++i) {
        profileRows_[i]->setLabel(profiles[i].name());
        if (!profiles[i].completeFor(phone->androidVersion))
            profileRows_[i]->setStatus(QStringLiteral("Not ready for ") + phone->androidLabel);
    }
}

QWidget* DeviceProfileSheet::profileRows(const QList<ApiDeviceProfile>& profiles, const RozorOdive& phone, const QString& chosen) {
    profileRows_.clear();
    QList<QWidget*> rows;
    for (const ApiDeviceProfile& profile : profiles) {
        const bool complete = profile.completeFor(phone.androidVersion);
        const QString id = profile.id();
        SettingsRow::Options row;
        if (!complete) {
            row.status = QStringLiteral("Not ready for ") + phone.androidLabel;
            row.labelColor = ColorRef(&AppColors::textMuted);
        } else if (!busy_) {
            row.onTap = life_.guard([this, id] { pick(id); });
        }
        if (id == chosen) row.trailing = new CheckMark;
        auto* made = new SettingsRow(row);
        made->setMinimumHeight(row.status.isEmpty() ? Density::row : Density::rowTall);
        profileRows_ << made;
        rows << made;
    }
    SettingsRow::Options custom;
    custom.label = customLabel;
    custom.status = QStringLiteral("Shown in your list only. The phone keeps its profile");
    custom.chevron = true;
    if (!busy_) {
        custom.onTap = life_.guard([this] { this->custom(); });
    }
    auto* customRow = new SettingsRow(custom);
    customRow->setMinimumHeight(Density::rowTall);
    rows << customRow;

    auto* list = new FitScroll(new SettingsGroup(rows));
    list->setMaximumHeight(listMaxHeight);
    return list;
}

void DeviceProfileSheet::pick(const QString& profileId) {
    if (busy_) return;
    AppState& state = AppScope::read(this);
    const RozorOdive* phone = state.phones().deviceOrNull(deviceId_);
    if (!phone) return;
    for (const ApiDeviceProfile& profile : state.phones().deviceProfiles()) {
        if (profile.id() != profileId) continue;
        if (!profile.completeFor(phone->androidVersion)) return;
        apply(profileId, profile.name());
        return;
    }
}

void DeviceProfileSheet::apply(QString profileId, QString name) {
    busy_ = true;
    rebuild();
    AppState& state = AppScope::read(this);
    const RozorOdive* phone = state.phones().deviceOrNull(deviceId_);
    const QString phoneName = phone ? phone->name : QString();
    const QString androidLabel = phone ? phone->androidLabel : QString();
    applyAction_.start(
        [phones = &state.phones(), id = deviceId_, profileId] { return phones->applyDeviceProfile(id, profileId); },
        [this, name](const std::pair<ProfileApplyOutcome, QString>& applied) { showApplied(applied.first, name, applied.second); },
        [this, name, phoneName, androidLabel](const ActionFailure& failure) {
            // Anything but the service's refusal is only logged, and the sheet stays as it is.
            if (!failure.refusal) return;
            ModalRoute* route = ModalRoute::of(this);
            if (!route || route->isClosing()) return;
            busy_ = false;
            rebuild();
            const ApiException& error = *failure.refusal;
            QString text = error.message();
            if (error.isInvalidModelProfile()) text = QStringLiteral("That profile isn't available any more");
            else if (error.isProfileIncomplete()) text = name + QStringLiteral(" isn't ready for ") + androidLabel + QStringLiteral(" yet");
            else if (error.isDeviceNotRunning()) text = phoneName + QStringLiteral(" is not running");
            ToastOptions options;
            options.icon = &AppIcons::exclaim;
            options.accent = ColorRef(&AppColors::warning);
            Toast::show(this, text, options);
        });
}

void DeviceProfileSheet::showApplied(ProfileApplyOutcome outcome, const QString& name, const QString& restartError) {
    ModalRoute* route = ModalRoute::of(this);
    if (!route || route->isClosing()) return;
    const QPointer<QWidget> opener = opener_;
    route->close(true);
    if (!opener || !Navigator::holds(opener)) return;
    if (const auto toast = profileAppliedToast(outcome, name, restartError)) {
        ToastOptions options;
        options.icon = outcome == ProfileApplyOutcome::restarting ? &AppIcons::restart
                       : outcome == ProfileApplyOutcome::modelPending ? &AppIcons::clock
                                                                      : &AppIcons::exclaim;
        options.accent = toast->warning ? ColorRef(&AppColors::warning) : ColorRef(&AppColors::accent);
        Toast::show(opener, toast->text, options);
    }
}

void DeviceProfileSheet::custom() {
    if (busy_) return;
    const QPointer<QWidget> opener = opener_;
    const QString id = deviceId_;
    if (ModalRoute* route = ModalRoute::of(this)) route->close(false);
    if (opener && Navigator::holds(opener)) detach(showDeviceModelSheet(opener, id), sheetArea);
}

QCoro::Task<bool> showDeviceProfileSheet(QWidget* context, QString deviceId) {
    const QVariant applied = co_await showAppSheet(
        context, [deviceId, context](QWidget* scope) { return new DeviceProfileSheet(deviceId, context, scope); });
    co_return applied.isValid() && applied.toBool();
}
