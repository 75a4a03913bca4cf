#pragma once

#include "state/screen_action.h"
#include "util/lifetime.h"
#include "widgets/modal_route.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppState;
class QWidget;
class SettingsBody;
class SettingsDialogCard;
class SettingsHost;
class SettingsRail;
class SettingsTitleBar;
class SharedText;
struct IconSpec;
struct Preferences;

// The sections of the settings dialog, in the order they are listed.
enum class SettingsSection {
    profile, security, sessions, appearance, notifications, privacy, controls, behaviour, status, support, legal,
    developer,
};

namespace SettingsSections {
// The members in order, leaving out developer unless developer settings are unlocked.
QList<SettingsSection> shown(const AppState& state);
// The label ("Profile", "Sign-in & security" …) and the name links use ("profile", "security" …).
QString label(SettingsSection section);
QString name(SettingsSection section);
// The caption the rail lists it under ("Account", "This app", "Phones", "Help").
QString group(SettingsSection section);
const IconSpec& icon(SettingsSection section);
// Lower-case words a search finds it by, besides its label and group.
QStringList keywords(SettingsSection section);
// Whether a search for `text` lists it: the text trimmed and lower-cased is empty, or lies in
// the label, the group or a keyword.
bool matches(SettingsSection section, const QString& text);
// The section named by a link, among those shown; none when none matches.
std::optional<SettingsSection> named(const AppState& state, const QString& name);
}  // namespace SettingsSections

// How a section body saves a preference: the dialog applies the change through the state and
// words a refusal while it is still open.
using PreferenceChange = std::function<void(Preferences&)>;
using SavePreference = std::function<void(PreferenceChange)>;

// The settings dialog: a card over the window (the whole window when that is small) with the
// title bar, and either the section rail with its search (wide) or tabs (narrow) beside the
// body of the current section. The section and the search text survive a change of layout.
class SettingsDialogRoute : public ModalRoute {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds duration{200};
    static constexpr qreal startScale = 0.97;
    static constexpr QSizeF comfortable{936, 616};
    static constexpr qreal margin = 28;
    static constexpr qreal maxWidth = 880;
    static constexpr qreal maxHeight = 660;
    static constexpr qreal maxWidthFactor = 0.72;
    static constexpr qreal maxHeightFactor = 0.86;
    static constexpr qreal wideFrom = 700;
    static constexpr qreal radius = 20;

    SettingsDialogRoute(AppState& state, SettingsSection section, std::optional<QString> ticketId);
    ~SettingsDialogRoute() override;

    // The card's rect in a window of `window` size.
    static QRectF placement(const QSizeF& window);

    SettingsSection section() const { return section_; }
    void setSection(SettingsSection section);
    QString searchText() const { return search_; }
    // The rail's search step: keeps the section unless some match and it is not among them.
    void search(const QString& text);
    // The shown sections the search text matches.
    QList<SettingsSection> listed() const;

    bool fillsWindow() const { return fillsWindow_; }
    bool wide() const { return wide_; }
    QWidget* card() const;
    SettingsBody* body() const { return body_; }
    AppState& state() const { return state_; }

protected:
    void placeContent() override;
    QList<QWidget*> cards() const override;
    void paintSnapshot(QPainter& painter, QWidget* card, const QPixmap& snapshot, qreal shown) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutFor(qreal contentWidth);
    void clipBody();
    void refreshSections();
    void showBody();
    void savePreference(PreferenceChange change);

    AppState& state_;
    SettingsSection section_;
    std::optional<QString> ticketId_;
    QString search_;
    QList<SettingsSection> shown_;
    bool fillsWindow_ = false;
    bool wide_ = true;
    SettingsDialogCard* card_;
    SettingsHost* host_;
    SharedText* searchText_;
    SettingsTitleBar* titleBar_;
    SettingsRail* rail_;
    QWidget* bodyHolder_;
    SettingsBody* body_ = nullptr;
    ScreenAction saveAction_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};

// Opens the settings dialog at `section` (and the conversation `ticketId` inside Support);
// completes when it closes.
QCoro::Task<> showSettingsDialog(QWidget* context, SettingsSection section = SettingsSection::appearance,
                                 std::optional<QString> ticketId = std::nullopt);
