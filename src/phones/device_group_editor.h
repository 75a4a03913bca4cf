#pragma once

#include "models/device_group.h"
#include "models/rozor_odive.h"
#include "state/screen_action.h"
#include "util/lifetime.h"
#include "widgets/press_scale.h"

#include <QHash>
#include <QSet>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppCheckbox;
class AppTextButton;
class AppTextField;
class PrimaryButton;
class QScrollArea;
class QVBoxLayout;
class StatusDot;
class StyledText;

// One phone of the group editor: a check box, its status dot, its name and its device code.
class PhoneTick final : public PressScale {
    Q_OBJECT
public:
    PhoneTick(const RozorOdive& phone, bool chosen, std::function<void(bool chosen)> onChange, QWidget* parent = nullptr);
    void setPhone(const RozorOdive& phone, bool chosen);
    bool chosen() const { return chosen_; }
    AccessibleNode accessibleNode() const override;

private:
    bool chosen_;
    std::function<void(bool)> onChange_;
    AppCheckbox* box_;
    StatusDot* dot_;
    StyledText* name_;
    StyledText* code_;
};

// The editor of a group's name and phones, or of a new group.
class DeviceGroupEditor final : public QWidget {
    Q_OBJECT
public:
    DeviceGroupEditor(std::optional<DeviceGroup> group, QWidget* parent = nullptr);

    AppTextField* nameField() const { return name_; }
    PrimaryButton* saveButton() const { return save_; }
    AppTextButton* chooseAllButton() const { return chooseAll_; }
    AppTextButton* deleteButton() const { return delete_; }
    const QSet<QString>& chosen() const { return chosen_; }
    std::optional<QString> error() const { return error_; }
    PhoneTick* tick(const QString& phoneId) const { return ticks_.value(phoneId); }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void setChosen(const QString& id, bool chosen);
    void save();
    void deleteGroup();

    std::optional<DeviceGroup> group_;
    QSet<QString> chosen_;
    std::optional<QString> error_;

    AppTextField* name_;
    StyledText* count_;
    AppTextButton* chooseAll_;
    QScrollArea* phonesScroll_;
    QWidget* phonesColumn_;
    QVBoxLayout* phonesLayout_;
    StyledText* noPhones_;
    QHash<QString, PhoneTick*> ticks_;
    AppTextButton* delete_ = nullptr;
    PrimaryButton* save_;
    ScreenAction saving_;   // stays busy after a success: the editor closes with it
    Lifetime life_;         // last: it ends before what its callbacks touch
};

// Opens the editor of a phone group (its name and phones), or of a new one without a group;
// completes when it closes.
QCoro::Task<> showDeviceGroupEditor(QWidget* context, std::optional<DeviceGroup> group = std::nullopt);

// Asks before deleting the group (its phones stay); true once it is deleted.
QCoro::Task<bool> confirmDeleteGroup(QWidget* context, DeviceGroup group);
