#pragma once

#include "theme/app_text_style.h"
#include "theme/color_ref.h"
#include "theme/surface_styles.h"

#include <QWidget>

#include <functional>
#include <optional>

class AppIcon;
class InfoHost;
class PressScale;
class QSpacerItem;
class StyledText;
struct IconSpec;

// One line of a settings group: icon or thumbnail, label (with an info mark when it has an
// explanation) and an optional status line, then badge, value, trailing view and chevron.
// Label, status and value change in place, so a row keeps its focus and hover as they change.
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

    QString label() const { return labelText_; }
    // Only the row's own label text: a row given a label view shows that view's text.
    void setLabel(const QString& label);
    void setLabelColor(std::optional<ColorRef> color);
    QString status() const;
    // An empty status hides the line, and the row takes its one-line height again.
    void setStatus(const QString& status);
    void setStatusColor(std::optional<ColorRef> color);
    QString value() const;
    // An empty value hides it with the gap before it.
    void setValue(const QString& value);
    // None: the row's own value style.
    void setValueStyle(std::optional<AppTextStyle> style);
    bool hasChevron() const;
    void setChevron(bool shown);

private:
    void fitHeight();

    const style::SettingsRow& st_;
    QString labelText_;
    std::optional<ColorRef> labelColor_;
    std::optional<ColorRef> statusColor_;
    std::optional<AppTextStyle> valueStyle_;
    QWidget* content_ = nullptr;
    StyledText* label_ = nullptr;   // none when a label view stands in its place
    StyledText* status_ = nullptr;
    StyledText* value_ = nullptr;
    QSpacerItem* valueGap_ = nullptr;
    int valueGapWidth_ = 0;
    QSpacerItem* chevronGap_ = nullptr;
    AppIcon* chevron_ = nullptr;
    bool hasIcon_;
    bool compound_;
    bool tappable_;
    bool switch_;
    PressScale* press_ = nullptr;
    InfoHost* info_ = nullptr;
};
