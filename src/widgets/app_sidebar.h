#pragma once

#include "models/rozor_odive.h"

#include <QList>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <optional>

class FocusHandle;
class PressScale;
class SharedText;

// What the shell hands the sidebar; the sidebar keeps no navigation state of its own.
struct AppSidebarInputs {
    int tab = 0;                    // the shell's current section
    std::optional<int> swapped;     // the page beside the rail: 4, 6 or -1 (notifications)
    bool rail = false;              // the 64 px column of icons instead of the full form
    std::function<void()> onFold;   // none where the host offers no folding
    std::function<void(int section)> onSection;
    std::function<void(const RozorOdive& phone)> onOpenPhone;
    std::function<QCoro::Task<>(const RozorOdive& phone, QPoint windowPosition)> onPhoneMenu;
    std::optional<QString> selectedPhoneId;
    QSet<QString> phonesInWindows;   // window open and ready
    QSet<QString> phonesOpening;     // window started, not ready yet
    bool showPhones = true;
    SharedText* search = nullptr;
    FocusHandle* searchFocus = nullptr;
    std::optional<QString> openGroupId;
    std::function<void(const QString& groupId)> onOpenGroup;
};

// The left navigation column of the signed-in window, full (264 wide) or as the rail (64).
// For now it shows the fold control and one row per shown section; the groups, phones, search,
// notifications and identity area come with the sidebar itself.
class AppSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int fullWidth = 264;
    static constexpr int railWidth = 64;
    // The shown sections in display order; Ctrl+1 … Ctrl+5 follow it.
    static constexpr std::array<int, 5> order = {0, 1, 4, 6, 5};

    explicit AppSidebar(AppSidebarInputs inputs, QWidget* parent = nullptr);

    const AppSidebarInputs& inputs() const { return inputs_; }
    void setInputs(AppSidebarInputs inputs);
    int preferredWidth() const { return inputs_.rail ? railWidth : fullWidth; }

    // The label of a shown section ("Devices" …).
    static QString sectionLabel(int section);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    AppSidebarInputs inputs_;
    QList<PressScale*> rows_;
    PressScale* fold_ = nullptr;
};
