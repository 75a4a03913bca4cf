#pragma once

#include "models/preference_choices.h"
#include "shell/settings_dialog.h"

#include <QObject>
#include <QPointer>

class AppState;
class AppSwitch;
class AppTextButton;
class SelectBox;
class SettingRow;
class SettingsBlock;

// The select boxes of the appearance block: the theme choice (set on this computer) and the
// stream fit (a preference, saved through `save`).
SelectBox* themeSelect(AppState& state);
SelectBox* fitSelect(AppState& state, const SavePreference& save);
// "Diagnostics" with its "Open log" button, disabled when the log is not written to a file.
SettingRow* diagnosticsRow();

// The two rows of the controls block. The back-button row depends on the control style (a
// hidden control fixes the back action); both follow the preferences in place.
class ControlRows final : public QObject {
    Q_OBJECT
public:
    ControlRows(AppState& state, SavePreference save, SettingsBlock* block);
    void refresh();

    SelectBox* styleBox() const { return styleBox_; }
    SelectBox* backBox() const { return backBox_; }

private:
    AppState& state_;
    SavePreference save_;
    SelectBox* styleBox_;
    SettingRow* styleRow_;
    SelectBox* backBox_;
    SettingRow* backRow_;
};

// The rows of the legal block: the four policies, the version, updates, automatic updates
// (only where the client updates itself) and "Created by".
class LegalRows final : public QObject {
    Q_OBJECT
public:
    LegalRows(AppState& state, SettingsBlock* block);
    void refresh();

private:
    AppState& state_;
    SettingsBlock* block_;
    SettingRow* version_;
    SettingRow* updates_;
    AppTextButton* check_;
    SettingRow* autoUpdate_;
    AppSwitch* autoSwitch_;
};
