#pragma once

#include "models/preference_choices.h"
#include "models/preferences.h"
#include "state/screen_action.h"
#include "support/settings_page_parts.h"
#include "util/lifetime.h"
#include "widgets/press_scale.h"

#include <QList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppSwitch;
class ControlStyleDemo;
class KeyedSlot;
class PrimaryButton;
class SettingsRow;
class StyledText;
class Tween;

// One choice of the control-style sheet: the looping demo of its style at the user's side,
// and its label. The selected card takes the accent's colours.
class StyleCard final : public PressScale {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds selectDuration{120};
    static constexpr int demoWidth = 72;

    StyleCard(ControlStyle style, ControlSide side, bool selected, Action onTap, QWidget* parent = nullptr);

    ControlStyle style() const { return style_; }
    bool selected() const { return selected_; }
    void setSelected(bool selected);

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;

private:
    ControlStyle style_;
    bool selected_;
    Tween* shown_;
    StyledText* label_;
};

// The content of the control-style sheet. "Use …" closes it with the selected style.
class ControlStyleSheet final : public QWidget {
    Q_OBJECT
public:
    ControlStyleSheet(ControlStyle current, ControlSide side, QWidget* parent = nullptr);

    ControlStyle selected() const { return selected_; }
    void select(ControlStyle style);
    const QList<StyleCard*>& cards() const { return cards_; }

private:
    ControlStyle selected_;
    QList<StyleCard*> cards_;
    StyledText* detail_;
    StyledText* backNote_;
    PrimaryButton* use_;
};

// Asks for a control style; none when dismissed.
QCoro::Task<std::optional<ControlStyle>> showControlStyleSheet(QWidget* context, ControlStyle current, ControlSide side);
// The Back picker; none when dismissed.
QCoro::Task<std::optional<BackAction>> pickBackAction(QWidget* context, BackAction current);

// "Controls": how an open phone is operated. Edits the viewer part of the preferences document
// through the state, which serialises the saves.
class PreferencesScreen final : public SettingsPageFrame {
    Q_OBJECT
public:
    explicit PreferencesScreen(QWidget* parent = nullptr);

protected:

private:
    void refresh();
    void save(std::function<void(Preferences&)> change);
    void chooseStyle();
    void chooseBack();

    SettingsNote* note_;
    SettingsRow* styleRow_;
    KeyedSlot* backSlot_;   // a fixed Back row has no tap: made again when that changes
    AppSwitch* latency_;
    AppSwitch* awake_;
    AppSwitch* haptics_;
    ScreenAction save_{QStringLiteral("controls page")};
    Lifetime life_;   // last: it ends before what the pickers' answers touch
};
