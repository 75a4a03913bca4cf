#pragma once

#include "theme/single_child_frame.h"
#include "util/lifetime.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class GlobalShortcuts;
class StatusDot;
class StyledText;
class ViewerScreen;
struct RozorOdive;

// The bar above a phone in the shell's pane: the phone's status, name and facts, and "New
// window", "Settings" and "Close". It follows the record it is given.
class StageBar : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal dotSize = 7;
    static constexpr std::chrono::milliseconds pulsePeriod{1400};
    static inline const QString newWindowLabel = QStringLiteral("New window");
    static inline const QString settingsLabel = QStringLiteral("Settings");
    static inline const QString closeLabel = QStringLiteral("Close");

    StageBar(const RozorOdive& phone, bool windows, QWidget* parent = nullptr);

    void setPhone(const RozorOdive& phone);
    // The facts after the name: model (when known), code label and Android label.
    static QString factsOf(const RozorOdive& phone);
    StatusDot* dot() const { return dot_; }
    QString nameText() const;
    QString factsText() const;

private:
    QString phoneId_;
    StatusDot* dot_;
    StyledText* name_;
    StyledText* facts_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};

// A phone inside the shell's pane: the stage bar above the phone's viewer. It reads the phone
// from the application state on every change, and turns blank when the phone is gone.
class DeviceStage : public QWidget {
    Q_OBJECT
public:
    explicit DeviceStage(const QString& phoneId, QWidget* parent = nullptr);
    const QString& phoneId() const { return phoneId_; }

    ViewerScreen* viewer() const;
    StageBar* bar() const { return bar_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void build(const RozorOdive& phone);

    QString phoneId_;
    QPointer<QWidget> content_;
    QPointer<StageBar> bar_;
    QPointer<ViewerScreen> viewer_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};

// Carries the host's open-phone action (a phone id), so that the stage and the viewer's phone
// switcher open phones through the shell. The action's task ends once the phone is routed.
class DeviceStageScope : public SingleChildFrame {
    Q_OBJECT
public:
    using OpenPhone = std::function<QCoro::Task<>(const QString& phoneId)>;
    DeviceStageScope(OpenPhone openPhone, QWidget* child, QWidget* parent = nullptr);

    const OpenPhone& openPhone() const { return openPhone_; }
    static DeviceStageScope* maybeOf(const QWidget* context) { return nearestAncestor<DeviceStageScope>(context); }

private:
    OpenPhone openPhone_;
};

// Marks a viewer embedded in the stage page.
class StagePageScope : public SingleChildFrame {
    Q_OBJECT
public:
    using SingleChildFrame::SingleChildFrame;
    static StagePageScope* maybeOf(const QWidget* context) { return nearestAncestor<StagePageScope>(context); }
};

inline constexpr const char* stillSettingUpMessage = "Your phone is still being set up. It opens when it's ready.";

// When `phone` exists and is still being set up, says so in a toast and answers true; else
// answers false.
bool holdForSetup(QWidget* context, const RozorOdive* phone);

// What the viewer says while it waits for the phone to come up; `phone` may be null.
QString notReadyNote(const RozorOdive* phone);

// Moves the phone from the stage into a window of its own.
void popOut(QWidget* context, const RozorOdive& phone);
