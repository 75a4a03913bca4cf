#pragma once

#include "records/api_account_session.h"
#include "state/screen_action.h"
#include "util/lifetime.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class AccountPageHeader;
class QVBoxLayout;
class StyledText;

// One signed-in session: a phone icon, the title in up to two lines, the detail and the
// activity with the address, and a trailing control. Read as one element.
class SessionRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumHeight = 64;

    SessionRow(const QString& title, const QString& detail, const QString& activity, const QString& address,
               QWidget* trailing, QWidget* parent = nullptr);

    // The lines change in place: the row keeps its trailing control, focus and hover.
    void setLines(const QString& title, const QString& detail, const QString& activity, const QString& address);

    QString title() const { return title_; }
    QString detail() const { return detail_; }
    // The activity and the address, the non-empty ones joined with " · ".
    QString activityLine() const { return activityLine_; }
    QWidget* trailing() const { return trailing_; }

private:
    QString title_;
    QString detail_;
    QString activityLine_;
    QWidget* trailing_;
    StyledText* name_;
    StyledText* detailText_;
    StyledText* activityText_;
};

// "Signed-in devices": this computer's session and every other one, with their last activity;
// signs out one other session, all others, or every one including this. The list is fetched
// each time the page opens.
class SignedInDevicesScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal spinnerSize = 20;

    explicit SignedInDevicesScreen(QWidget* parent = nullptr);
    ~SignedInDevicesScreen() override;

    AccountPageHeader* header() const { return header_; }
    bool loading() const { return loading_; }
    const std::optional<QList<ApiAccountSession>>& sessions() const { return sessions_; }

    // The current session first; then those with a known activity ("last_seen_at", else
    // "created_at"), newest first; then the rest in the service's order.
    static QList<ApiAccountSession> sorted(QList<ApiAccountSession> sessions);
    // "Active now", "Last active 12 min ago", "… 3 h ago", "… 2 d ago"; "" without a time.
    static QString lastSeen(const std::optional<QDateTime>& at, const QDateTime& now);
    // The activity of another session: its last activity and, above one, its sign-in count.
    static QString activityOf(const ApiAccountSession& session, const QDateTime& now);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    QWidget* buildList();
    void presentList();
    QWidget* buildOthers(const QList<ApiAccountSession>& others, const QDateTime& now);
    bool stillShown() const;

    void load();
    void revoke(ApiAccountSession session);
    void revokeOthers();
    // A refusal of a sign-out, told while the page shows.
    void refused(const ActionFailure& failure);
    void signOutEverywhere();

    bool loading_ = true;
    std::optional<QString> error_;
    std::optional<QList<ApiAccountSession>> sessions_;

    AccountPageHeader* header_ = nullptr;
    QWidget* loadingView_ = nullptr;
    QWidget* errorView_ = nullptr;
    StyledText* errorText_ = nullptr;
    QWidget* listView_ = nullptr;
    SessionRow* currentRow_ = nullptr;
    StyledText* othersCount_ = nullptr;
    QVBoxLayout* othersSlot_ = nullptr;
    QWidget* others_ = nullptr;
    QStringList othersShown_;   // the other sessions' lines as shown: a change builds them again
    // What the page asks of the account; a state disposed meanwhile (signed out) ends it quietly.
    ScreenAction actions_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
