#pragma once

#include "theme/select_box_style.h"

#include <QPointer>
#include <QWidget>

class InfoHost;
class LabelAndControl;
class StyledText;

// A settings line: the setting's name (and an optional hint under it) at the start, its
// control at the end, or under the name when the line is narrow. A switch as the control is
// named by the line, so screen readers read the line as that one switch.
class SettingRow : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString label;
        QString hint;
        QString info;   // an explanation, read as the switch's hint
        bool enabled = true;
    };

    SettingRow(const Options& options, QWidget* control, QWidget* parent = nullptr,
               const style::SettingRow& st = style::SettingRow::standard());

    LabelAndControl* line() const { return line_; }
    StyledText* labelText() const { return label_; }
    void setEnabledLook(bool enabled);
    QString hint() const { return options_.hint; }
    // The line under the name; none when empty.
    void setHint(const QString& hint);
    // The explanation behind the info button; only a line made with one has the button.
    void setInfo(const QString& info);

private:
    const style::SettingRow& st_;
    Options options_;
    StyledText* label_;
    StyledText* hint_;
    LabelAndControl* line_;
    InfoHost* infoHost_ = nullptr;
    QWidget* described_ = nullptr;   // the switch, or the node naming it, that reads the explanation
    QWidget* toggle_ = nullptr;
};
