#pragma once

#include "models/support_message.h"
#include "models/support_ticket.h"
#include "state/screen_action.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AppState;
class AttachmentPicker;
class AppTextField;
class ClockTimer;
class PaneToolbar;
class QHBoxLayout;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class SecondaryButton;
class StyledText;
class SupportDetails;
class SupportRating;
class SupportStatusTag;
class SupportTranscript;
class ToolbarButton;
class Tween;

// One support conversation: the toolbar with the ticket's title, status and actions, the
// transcript, the reply composer or a notice that it has ended, the details beside it on wide
// screens, and the rating once the ticket is solved or closed. It asks the service again every
// 30 s and whenever the state has reloaded the ticket list.
class SupportThreadScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds refreshEvery{30};
    static constexpr int wideFrom = 960;
    static constexpr int sideWidth = 320;
    static constexpr int contentWidth = 720;
    static constexpr int nearEnd = 80;

    explicit SupportThreadScreen(QString ticketId, QWidget* parent = nullptr);
    ~SupportThreadScreen() override;

    const QString& ticketId() const { return ticketId_; }
    const std::optional<SupportTicket>& ticket() const { return ticket_; }
    const QList<SupportMessage>& messages() const { return messages_; }

    // The fresh list in the service's order, carrying bytes already held; then the messages
    // sent here that the service does not list yet.
    static QList<SupportMessage> mergeMessages(const QList<SupportMessage>& current, const QList<SupportMessage>& fresh);
    // What is left in the editor once `sent` went: the sent text is cut from the front and the
    // selection moves with the rest; other text stays.
    static void afterSent(QPlainTextEdit* editor, const QString& sent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void load();
    void refreshOnce();   // one reading, then another while one was asked for meanwhile
    void send();
    void pickImage();
    void solve();
    void reopen();
    void rate(int score);
    void newTicket();
    void askRefresh();
    void revisionMaybeChanged();
    void toBottom();

    bool ready() const { return !loading_ && !loadError_ && ticket_.has_value(); }
    bool wide() const { return width() >= wideFrom; }
    bool active() const;
    bool ratingShown() const;
    // Whether the footer holds the composer rather than the solved or closed notice.
    bool composing() const;
    bool canSend() const;
    QString notes() const;

    // Brings every part in line with the state.
    void present();
    void presentToolbar();
    void presentBody();
    void presentFooter();
    void presentComposer();
    void presentNotice(bool closed);
    void presentFieldLine();
    QWidget* buildComposer();
    QWidget* buildNotice();
    QWidget* fieldLineHolder(QWidget* button);
    void showDetailsSheet();

    QString ticketId_;
    AppState* state_ = nullptr;
    std::unique_ptr<ClockTimer> timer_;
    int seenRevision_ = 0;

    std::optional<SupportTicket> ticket_;
    QList<SupportMessage> messages_;
    std::optional<QByteArray> attachment_;
    QString attachmentName_ = QStringLiteral("Screenshot");
    quint64 attachmentSerial_ = 0;   // which choice is on show; a choice made during a send stays
    bool loading_ = true;   // the first answer is not in: the spinner shows
    ScreenAction loadAction_;
    ScreenAction replyAction_;   // a reply or a reopening
    ScreenAction markAction_;
    ScreenAction rateAction_;
    std::optional<QString> loadError_;
    std::optional<QString> error_;
    bool ended_ = false;
    bool refreshing_ = false;
    bool refreshAgain_ = false;
    std::optional<int> ratedScore_;
    bool pinToEnd_ = false;   // held at the end until the reader scrolls away

    PaneToolbar* toolbar_;
    StyledText* title_ = nullptr;
    SupportStatusTag* tag_ = nullptr;
    ToolbarButton* backButton_ = nullptr;
    ToolbarButton* detailsButton_ = nullptr;
    ToolbarButton* solveButton_ = nullptr;
    QStackedWidget* thread_;
    QWidget* spinnerPage_;
    QWidget* failedPage_;
    StyledText* failedText_;
    SupportTranscript* transcript_;
    QWidget* footer_;
    QVBoxLayout* footerColumn_;
    // Built once each and hidden while the other shows: the draft reply outlives a notice.
    QWidget* composer_ = nullptr;
    QWidget* notice_ = nullptr;
    StyledText* noticeText_ = nullptr;
    QWidget* newButton_ = nullptr;
    SecondaryButton* reopenButton_ = nullptr;
    AppTextField* field_ = nullptr;
    QWidget* attachButton_ = nullptr;
    AttachmentPicker* chip_ = nullptr;
    quint64 shownSerial_ = 0;   // the choice the chip shows
    QWidget* sendSlot_ = nullptr;
    // The height of the empty one-line field, which the attach and send boxes centre on.
    qreal fieldLine_ = 51;
    QList<QWidget*> fieldLineBoxes_;
    QList<QVBoxLayout*> fieldLineHolders_;
    Tween* slotWidth_ = nullptr;
    QScrollArea* side_;
    QVBoxLayout* sideColumn_;
    QPointer<SupportDetails> details_;
    void presentDetails();
    QPointer<SupportRating> rating_;
    bool wasWide_ = false;
    Lifetime life_;   // last: it ends before what its callbacks touch
};

// Opens the conversation `ticketId`: pushed on the settings dialog's page stack when `context`
// stands inside it; else in the settings dialog opened at Support when the shell is there; else
// as a page of its own. Completes when it is closed.
QCoro::Task<> openSupportThread(QWidget* context, QString ticketId);
