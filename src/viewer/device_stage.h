#pragma once

#include "theme/single_child_frame.h"
#include "widgets/placeholder_page.h"

#include <QString>

#include <functional>

struct RozorOdive;

// The page that shows one phone inside the main window, pushed into the shell's pane when the
// phone cannot have a window of its own. A plain page until the stream life cycle is built.
class DeviceStage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit DeviceStage(const QString& phoneId, QWidget* parent = nullptr);
    const QString& phoneId() const { return phoneId_; }

private:
    QString phoneId_;
};

// Carries the host's open-phone action (a phone id), so that the stage and the viewer's phone
// switcher open phones through the shell.
class DeviceStageScope : public SingleChildFrame {
    Q_OBJECT
public:
    using OpenPhone = std::function<void(const QString& phoneId)>;
    DeviceStageScope(OpenPhone openPhone, QWidget* child, QWidget* parent = nullptr);

    const OpenPhone& openPhone() const { return openPhone_; }
    static DeviceStageScope* maybeOf(const QWidget* context) { return nearestAncestor<DeviceStageScope>(context); }

private:
    OpenPhone openPhone_;
};

inline constexpr const char* stillSettingUpMessage = "Your phone is still being set up. It opens when it's ready.";

// When `phone` exists and is still being set up, says so in a toast and answers true; else
// answers false.
bool holdForSetup(QWidget* context, const RozorOdive* phone);
