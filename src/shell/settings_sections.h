#pragma once

#include "shell/settings_dialog.h"
#include "util/lifetime.h"

#include <QFuture>
#include <QList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class AppState;
class Navigator;
class QVBoxLayout;

// Pushes `page` on a page stack inside the settings dialog: in over 200 ms, out over 120 ms,
// fading on an ease-out curve.
QFuture<QVariant> settingsPage(Navigator* stack, QWidget* page);

// A block of a section: its title, an optional description, and rows with a divider between
// each two that are shown.
class SettingsBlock final : public QWidget {
    Q_OBJECT
public:
    SettingsBlock(const QString& title, const QString& description = {}, QWidget* parent = nullptr);

    // Appends `row`, shown unless told otherwise.
    void addRow(QWidget* row, bool visible = true);
    void setRowVisible(QWidget* row, bool visible);

private:
    void placeDividers();

    QVBoxLayout* rows_;
    QList<QWidget*> lines_;   // row, divider, row, divider … as laid out
    QList<QWidget*> hidden_;
};

// The body of one section of the settings dialog: a screen of its own for the account,
// privacy, support and developer sections, else blocks of rows in a scrolling column. Everything
// it shows is read from the state and follows its changes.
class SettingsBody final : public QWidget {
    Q_OBJECT
public:
    SettingsBody(AppState& state, SettingsSection section, std::optional<QString> ticketId, SavePreference onChange,
                 QWidget* parent = nullptr);
    ~SettingsBody() override;

    SettingsSection section() const { return section_; }
    // The Support section's own page stack; null elsewhere.
    Navigator* supportStack() const { return supportStack_; }

    // Called by the builders: `refresh` runs on every change of the state.
    void follow(std::function<void()> refresh);

    static constexpr QMargins listMargins{22, 18, 22, 24};
    static constexpr int blockGap = 22;

private:
    void refresh();
    QWidget* scrolling(const QList<QWidget*>& blocks);
    QWidget* build();
    QWidget* profile();
    QWidget* appearance();
    QWidget* controls();
    QWidget* behaviour();
    QWidget* status();
    QWidget* support();
    QWidget* legal();

    AppState& state_;
    SettingsSection section_;
    std::optional<QString> ticketId_;
    SavePreference save_;
    Navigator* supportStack_ = nullptr;
    std::vector<std::function<void()>> refreshers_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
