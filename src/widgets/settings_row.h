#pragma once

#include "theme/app_text_style.h"
#include "theme/color_ref.h"
#include "theme/surface_styles.h"

#include <QWidget>

#include <functional>
#include <optional>

class InfoHost;
class PressScale;
struct IconSpec;

// One line of a settings group: icon or thumbnail, label (with an info mark when it has an
// explanation) and an optional status line, then badge, value, trailing view and chevron.
class SettingsRow : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString label;
        QWidget* labelView = nullptr;   // replaces the label text
        QString info;
        const IconSpec* icon = nullptr;
        QWidget* thumbnail = nullptr;   // shown only without an icon
        QString status;
        std::optional<ColorRef> statusColor;
        std::optional<ColorRef> labelColor;
        QString value;
        std::optional<AppTextStyle> valueStyle;
        QWidget* badge = nullptr;
        QWidget* trailing = nullptr;
        bool chevron = false;
        std::function<void()> onTap;
        bool link = false;
        bool compound = false;   // holds interactive controls of its own
    };

    explicit SettingsRow(Options options, QWidget* parent = nullptr,
                         const style::SettingsRow& st = style::SettingsRow::standard());

    bool hasIcon() const { return hasIcon_; }
    // A row with a tap action that is not compound, or whose trailing view is a switch.
    bool isInteractive() const;
    bool trailsSwitch() const;
    bool isCompound() const { return compound_; }
    PressScale* press() const { return press_; }
    InfoHost* infoHost() const { return info_; }

private:
    bool hasIcon_;
    bool compound_;
    bool tappable_;
    bool switch_;
    PressScale* press_ = nullptr;
    InfoHost* info_ = nullptr;
};
