/*
 * Shows one support conversation: a toolbar, the transcript with its spinner and failure pages, a
 * footer for replying, and a side panel when there is room. Members such as ticket_, messages_ and
 * error_ hold the truth; actions change them and then call present(), which brings the widgets in
 * line. load() fetches the conversation first, and askRefresh() fetches it again on a timer or
 * when the support revision moves, merging the answer into what is held. Anything that looks up
 * the app state or the surrounding pane has to wait until the screen has a parent, so the
 * constructor queues that work. The function at the end decides where such a screen opens.
 */
#include "support/support_thread.h"

#include "api/api_exception.h"
#include "models/rozor_odive.h"
#include "shell/app_shell.h"
#include "shell/settings_dialog.h"
#include "shell/settings_host.h"
#include "shell/settings_sections.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/support_area.h"
#include "support/new_ticket_sheet.h"
#include "support/support_attachments.h"
#include "support/support_details.h"
#include "support/support_rating.h"
#include "support/support_status_tag.h"
#include "support/support_transcript.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/curves.h"
#include "theme/pane_scope.h"
#include "util/clock.h"
#include "util/detach.h"
#include "util/fmt.h"
#include "widgets/after_frame.h"
#include "widgets/app_icon_button.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_text_field.h"
#include "widgets/field_error.h"
#include "widgets/fit_scroll.h"
#include "widgets/navigator.h"
#include "widgets/page_opening.h"
#include "widgets/pane_toolbar.h"
#include "widgets/primary_button.h"
#include "widgets/secondary_button.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"
#include "widgets/toolbar_button.h"
#include "widgets/tween.h"

#include <QBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

namespace {

const QString threadArea = QStringLiteral("support[thread]");

// A refresh's answer: the thread, none when the service refused it, or a fault (logged here)
// that ends the refreshing.
struct Refreshed {
    std::optional<std::pair<SupportTicket, QList<SupportMessage>>> thread;
    bool fault = false;
};

// The id is taken by value because a coroutine copies its parameters into its frame, so the text
// is still there after a suspension. The state is only a reference and has to outlive the task.
QCoro::Task<Refreshed> threadIfAnswered(AppState& state, QString ticketId) {
    try {
        co_return Refreshed{co_await state.support().supportThread(ticketId), false};
    } catch (const ApiException&) {
        // An empty answer without a fault: refreshOnce() keeps what is shown and may still follow
        // up a request that came in meanwhile.
        co_return Refreshed{};
    } catch (...) {
        // Catching everything turns a failure into a value, so the continuation in refreshOnce()
        // can clear refreshing_. If that flag stayed set, each later askRefresh() would merely be
        // noted and no fetch would start.
        detail::logDetachedFailure(threadArea, std::current_exception());
        co_return Refreshed{std::nullopt, true};
    }
}
constexpr int maxReplyRunes = 5000;
constexpr int replyMaxLines = 8;
constexpr int buttonBox = 40;
constexpr int sendBox = 40;
constexpr qreal fieldLineChange = 0.5;
constexpr std::chrono::milliseconds sendSlotResize{120};
constexpr QMargins footerMargins{16, 10, 16, 12};
constexpr QMargins sideMargins{18, 8, 18, 24};
constexpr int composerGap = 8;
constexpr int noticeGap = 14;
constexpr int failedGap = 14;
constexpr int sideRatingGap = 18;

AppTextStyle toolbarTitleStyle() { return AppText::interfaceStyle(600, 14, 18, ColorRef(&AppColors::textPrimary)); }
AppTextStyle noticeStyle() { return AppText::interfaceStyle(400, 13, 18, ColorRef(&AppColors::textMuted)); }

// A thin line at the left of the side panel and over the footer.
class RuledArea final : public QWidget {
public:
    explicit RuledArea(Qt::Edge edge) : edge_(edge) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Any edge other than the top one gets the one-pixel line on the left.
        const QRect line = edge_ == Qt::TopEdge ? QRect(0, 0, width(), 1) : QRect(0, 0, 1, height());
        painter.fillRect(line, AppColors::divider());
    }

private:
    Qt::Edge edge_;
};

// The reply editor's box: it takes Enter before the editor turns it into a new line.
bool isSendKey(const QKeyEvent* key) {
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Enter on the number pad carries KeypadModifier, so it is masked out; otherwise that key
    // would not send. Ctrl+Enter keeps its modifier, fails this test and goes on to the editor.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    return enter && mods == Qt::NoModifier;
}

// Shift must be the sole modifier apart from the keypad flag. Ctrl+Shift+Enter is therefore
// neither a send key nor a new-line key, and eventFilter() passes it on.
bool isNewLineKey(const QKeyEvent* key) {
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    return enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
}

}  // namespace

// Builds the frame that lasts as long as the screen. The composer, notice, details and rating row
// are left out here; the present functions make them when the ticket's state first calls for them.
SupportThreadScreen::SupportThreadScreen(QString ticketId, QWidget* parent)
    : QWidget(parent),
      ticketId_(std::move(ticketId)),
      timer_(Clock::current().createTimer()),
      loadAction_(threadArea),
      replyAction_(threadArea),
      markAction_(threadArea),
      rateAction_(threadArea) {
    setObjectName(QStringLiteral("supportThread"));
    setAccessibleName(QStringLiteral("Conversation"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    toolbar_ = new PaneToolbar({}, {});
    outer->addWidget(toolbar_);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    auto* conversation = new QVBoxLayout;
    conversation->setSpacing(0);
    thread_ = new QStackedWidget;
    spinnerPage_ = new QWidget;
    auto* spinning = new QVBoxLayout(spinnerPage_);
    spinning->addWidget(new Spinner(28), 0, Qt::AlignCenter);
    thread_->addWidget(spinnerPage_);
    failedPage_ = new QWidget;
    auto* failed = new QVBoxLayout(failedPage_);
    failed->addStretch(1);
    failedText_ = new StyledText(QString(), [] { return noticeStyle(); }, true);
    failedText_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    failed->addWidget(failedText_, 0, Qt::AlignHCenter);
    failed->addSpacing(failedGap);
    auto* retry = new SecondaryButton(QStringLiteral("Try again"), [this] { load(); });
    retry->setFullWidth(false);
    failed->addWidget(retry, 0, Qt::AlignHCenter);
    failed->addStretch(1);
    thread_->addWidget(failedPage_);
    transcript_ = new SupportTranscript(ticketId_, contentWidth);
    thread_->addWidget(transcript_);
    conversation->addWidget(thread_, 1);
    footer_ = new RuledArea(Qt::TopEdge);
    auto* footerRow = new QHBoxLayout(footer_);
    footerRow->setContentsMargins(footerMargins);
    auto* footerInner = new QWidget;
    footerInner->setMaximumWidth(contentWidth);
    footerColumn_ = new QVBoxLayout(footerInner);
    footerColumn_->setContentsMargins(0, 0, 0, 0);
    footerRow->addWidget(footerInner, 1);
    // Stays hidden until presentFooter() finds the conversation ready, so no reply can be written
    // to a ticket that has not arrived.
    footer_->hide();
    conversation->addWidget(footer_);
    body->addLayout(conversation, 1);

    side_ = new QScrollArea;
    side_->setObjectName(QStringLiteral("supportSidePanel"));
    side_->setFrameShape(QFrame::NoFrame);
    side_->setWidgetResizable(true);
    side_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    side_->setFixedWidth(sideWidth);
    side_->viewport()->setAutoFillBackground(false);
    auto* sideHolder = new RuledArea(Qt::LeftEdge);
    sideColumn_ = new QVBoxLayout(sideHolder);
    sideColumn_->setContentsMargins(sideMargins);
    sideColumn_->setSpacing(0);
    // This stretch has to stay the last item. Details go in at index 0 and the rating at count() -
    // 1: with details and stretch in place the count is 2, so the rating lands at index 1, between
    // them.
    sideColumn_->addStretch(1);
    side_->setWidget(sideHolder);
    // Has to follow setWidget(), which turns automatic background filling on for the widget it
    // takes. Set any earlier, this would be undone.
    sideHolder->setAutoFillBackground(false);
    side_->hide();
    body->addWidget(side_);
    outer->addLayout(body, 1);

    // Jumps to the end land once the list has grown to its new height (pictures and wrapped
    // text settle over more than one layout pass); moving off the end lets go.
    connect(transcript_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        if (pinToEnd_) transcript_->verticalScrollBar()->setValue(max);
    });
    // Reaching the maximum does not release the pin, so the setValue(max) above cannot cancel
    // itself. A range that merely grows leaves the value alone and emits no valueChanged, so the
    // pin still holds when rangeChanged arrives.
    connect(transcript_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value < transcript_->verticalScrollBar()->maximum()) pinToEnd_ = false;
    });

    // A tick during a load or a refresh starts no second fetch; askRefresh() only notes it.
    connect(timer_.get(), &ClockTimer::timeout, this, [this] { askRefresh(); });
    timer_->start(refreshEvery);
    // Queued with the screen as context: it runs from the event loop after the constructor has
    // returned, and is dropped if the screen is destroyed before then.
    QMetaObject::invokeMethod(this, [this] {
        // The state is found through the parents, which the screen has once placed.
        state_ = &AppScope::read(this);
        // The load below fetches the current state anyway, so the present revision counts as seen.
        // Otherwise the first unrelated change could set off a needless refresh.
        seenRevision_ = state_->support().supportRevision();
        // The conversations' revision, and the record of the phone the ticket is about.
        connect(state_, &AppState::changedIn, this, [this](const StateChange& change) {
            if (!change.touches(StatePart::session | StatePart::support | StatePart::phones)) return;
            revisionMaybeChanged();
            presentDetails();   // the phone list may come in after the conversation
        });
        present();   // placed now: the toolbar can tell whether it stands in a pane
        load();
    }, Qt::QueuedConnection);
    // Runs before the queued block above, so the screen has consistent content from the start,
    // even without a parent.
    present();
}

SupportThreadScreen::~SupportThreadScreen() = default;

// Names the statuses that count as active, whereas composing() excludes the two ended ones. A
// status added to the enum would be accepted there and turned down here, so both need a look when
// the enum changes.
bool SupportThreadScreen::active() const {
    if (!ticket_) return false;
    const SupportStatus s = ticket_->status;
    return s == SupportStatus::open || s == SupportStatus::waitingUser || s == SupportStatus::waitingAdmin;
}

// A ticket that arrives with a score shows no rating row. After a tap on 4 in this screen,
// csatScore and ratedScore_ are both 4, and the second keeps the row up so the choice stays
// visible.
bool SupportThreadScreen::ratingShown() const {
    if (!ticket_) return false;
    const bool ended = ticket_->status == SupportStatus::solved || ticket_->status == SupportStatus::closed;
    return ended && (!ticket_->csatScore || ratedScore_);
}

// ready() is tested first because ticket_ is dereferenced straight after it. ended_ outweighs the
// status: a solved ticket that can no longer be reopened is finished even though its status does
// not say closed.
bool SupportThreadScreen::composing() const {
    return ready() && !ended_ && ticket_->status != SupportStatus::closed && ticket_->status != SupportStatus::solved;
}

// Guards the Enter key. The send button calls send() directly, which checks for a busy action and
// an empty reply itself. An attachment without text is enough to send.
bool SupportThreadScreen::canSend() const {
    return !replyAction_.busy() && field_ && composing() && (!field_->text().trimmed().isEmpty() || attachment_.has_value());
}

// Gathers the system messages for the details view, separated by blank lines. Bodies "A", " " and
// "B" give "A", an empty line and "B"; with no system messages the result is empty.
QString SupportThreadScreen::notes() const {
    QStringList bodies;
    for (const SupportMessage& m : messages_) {
        if (m.author != SupportAuthor::system) continue;
        const QString body = m.body.trimmed();
        if (!body.isEmpty()) bodies.append(body);
    }
    return bodies.join(QStringLiteral("\n\n"));
}

// The fresh answer sets order and content, and held messages it lacks follow at the end, so a
// reply posted while the fetch was under way is not lost. Held 1, 2, 3 and fresh 1, 2, 4 give 1,
// 2, 4, 3.
QList<SupportMessage> SupportThreadScreen::mergeMessages(const QList<SupportMessage>& current, const QList<SupportMessage>& fresh) {
    // The pointers lead into current, which must not change while this map is in use. The caller
    // assigns the result to the same list only after this function has returned.
    QHash<QString, const SupportMessage*> byId;
    for (const SupportMessage& m : current) byId.insert(m.id, &m);
    QList<SupportMessage> merged;
    QSet<QString> listed;
    for (const SupportMessage& m : fresh) {
        listed.insert(m.id);
        const SupportMessage* held = byId.value(m.id);
        // The answer may list an attachment without its bytes. Bytes already held are carried
        // over, so a picture that was loaded does not vanish on a refresh.
        if (held && held->attachment && held->attachment->bytes && m.attachment && !m.attachment->bytes)
            merged.append(m.withAttachmentBytes(held->attachment->bytes));
        else
            merged.append(m);
    }
    for (const SupportMessage& m : current)
        if (!listed.contains(m.id)) merged.append(m);
    return merged;
}

// Takes the sent text out of the editor but keeps what was typed while the reply was under way.
// With "Hi" sent and "Hi there" in the editor, "there" remains: 8 - 5 = 3 characters go, and a
// cursor at 8 moves to 5.
void SupportThreadScreen::afterSent(QPlainTextEdit* editor, const QString& sent) {
    const QString value = editor->toPlainText();
    if (value == sent) {
        editor->setPlainText(QString());
        return;
    }
    // If the sent part itself was edited meanwhile, there is no clear remainder, so the text is
    // left as it is.
    if (!value.startsWith(sent)) return;
    QString rest = value.mid(sent.size());
    const qsizetype blank = std::find_if(rest.cbegin(), rest.cend(), [](QChar c) { return !c.isSpace(); }) - rest.cbegin();
    rest.remove(0, blank);
    const int removed = int(value.size() - rest.size());
    // Read before setPlainText(), which resets the cursor. Anchor and position are kept apart so a
    // selection survives along with its direction.
    const QTextCursor before = editor->textCursor();
    const int base = before.anchor();
    const int extent = before.position();
    editor->setPlainText(rest);
    QTextCursor after(editor->document());
    // A cursor that stood inside the removed part would come out negative, so it is held at 0.
    after.setPosition(std::max(0, base - removed));
    after.setPosition(std::max(0, extent - removed), QTextCursor::KeepAnchor);
    editor->setTextCursor(after);
}

// Loading and refreshing.

void SupportThreadScreen::load() {
    // One at a time, first or "Try again"; whatever way it ends, the next trigger may ask again.
    if (loadAction_.busy()) return;
    // The id comes from the screen while the state is looked up at the time of the call, so load()
    // needs the screen to be placed already.
    loadAction_.start([this] { return AppScope::read(this).support().supportThread(ticketId_); },
                      [this](std::pair<SupportTicket, QList<SupportMessage>> thread) {
                          ticket_ = std::move(thread.first);
                          messages_ = std::move(thread.second);
                          loading_ = false;
                          loadError_.reset();
                          present();
                          toBottom();
                          // Serves a request that came in during the load. loading_ must be false
                          // by now, or askRefresh() would merely note the request again.
                          if (refreshAgain_) askRefresh();
                      },
                      [this](const ActionFailure& failure) {
                          // An answer we cannot read must not leave the spinner up for good either.
                          loading_ = false;
                          loadError_ = failure.message;
                          present();
                          // Only a refusal by the service is followed up at once. After any other
                          // failure the noted request waits for the next tick, revision change or
                          // retry.
                          if (failure.refusal && refreshAgain_) askRefresh();
                      });
}

// Lets one fetch run at a time and folds further requests into a single flag: three requests
// during one fetch lead to one more fetch, not three.
void SupportThreadScreen::askRefresh() {
    if (loading_ || loadAction_.busy() || refreshing_) {
        refreshAgain_ = true;
        return;
    }
    refreshing_ = true;
    refreshOnce();
}

// State changes also arrive for the session and the phones, so the revision is compared before
// anything is fetched. It is stored before asking, and a repeated signal with the same number does
// nothing.
void SupportThreadScreen::revisionMaybeChanged() {
    if (!state_) return;
    const int revision = state_->support().supportRevision();
    if (revision == seenRevision_) return;
    seenRevision_ = revision;
    askRefresh();
}

void SupportThreadScreen::refreshOnce() {
    // Cleared before the fetch starts, not after it: a request made while the fetch is running may
    // concern news that this answer does not contain yet, and must survive.
    refreshAgain_ = false;
    life_.start(threadIfAnswered(AppScope::read(this), ticketId_), threadArea, [this](Refreshed refreshed) {
        // A fault ends the chain here even if another request was noted; the next askRefresh()
        // starts afresh.
        if (refreshed.fault) {
            refreshing_ = false;
            return;
        }
        // A refused refresh leaves what is shown.
        if (refreshed.thread) {
            auto& [ticket, messages] = *refreshed.thread;
            const QScrollBar* bar = transcript_->verticalScrollBar();
            // Measured before present(), because new messages raise the maximum and a reader at
            // the end would then seem to have scrolled up. Being on the spinner or failure page
            // counts as being at the end.
            const bool atEnd = thread_->currentWidget() != transcript_ || bar->value() >= bar->maximum() - nearEnd;
            const qsizetype before = messages_.size();
            ticket_ = ticket;
            messages_ = mergeMessages(messages_, messages);
            // A refresh can succeed after the first load failed; clearing the error lets
            // presentBody() leave the failure page.
            loadError_.reset();
            // A reader who has scrolled back must not be pulled down when the transcript grows.
            if (!atEnd) pinToEnd_ = false;
            present();
            // Scrolls only when the merge added something, so a refresh that merely updates
            // existing messages does not move the view.
            if (messages_.size() > before && atEnd) toBottom();
        }
        // refreshing_ stays set from one fetch to the next, so no second chain can start in
        // between.
        if (refreshAgain_) refreshOnce();
        else refreshing_ = false;
    });
}

// Goes to the end now and again after the next frame, when the layout may have changed the
// maximum. The pin, set first, covers growth that comes later still.
void SupportThreadScreen::toBottom() {
    pinToEnd_ = true;
    QScrollBar* bar = transcript_->verticalScrollBar();
    bar->setValue(bar->maximum());
    afterNextFrame(transcript_->viewport(), life_.guard([this] {
        QScrollBar* later = transcript_->verticalScrollBar();
        later->setValue(later->maximum());
    }));
}

// Actions.

void SupportThreadScreen::send() {
    if (!field_) return;
    // The untrimmed text is kept beside the body because afterSent() compares it with the editor's
    // exact content.
    const QString raw = field_->text();
    const QString body = raw.trimmed();
    if (replyAction_.busy() || (body.isEmpty() && !attachment_)) return;
    error_.reset();
    // Tells whether the attachment was changed while the reply was under way. If it is 3 here and
    // another picture or a removal makes it 4, the success handler leaves the newer state alone.
    const quint64 serial = attachmentSerial_;
    replyAction_.start(
        [this, body] {
            return AppScope::read(this).support().replyToSupportTicket(ticketId_, attachment_, attachmentName_, body);
        },
        [this, raw, serial](SupportMessage posted) {
            // A refresh may have brought in the posted message before this answer arrived.
            // Removing it by id first keeps it from appearing twice.
            messages_.removeIf([&](const SupportMessage& m) { return m.id == posted.id; });
            messages_.append(posted);
            if (auto* editor = field_ ? qobject_cast<QPlainTextEdit*>(field_->editor()) : nullptr) afterSent(editor, raw);
            if (attachmentSerial_ == serial) {
                attachment_.reset();
                attachmentName_ = QStringLiteral("Screenshot");
            }
            present();
            toBottom();
        },
        [this](const ActionFailure& failure) {
            // Text and attachment stay.
            error_ = failure.message;
            // The refusal shows that the held status is out of date. Correcting it makes present()
            // swap the composer for the notice, where error_ takes the place of the standard text
            // and Reopen is offered.
            if (ticket_ && failure.refusal && failure.refusal->isTicketSolved()) ticket_->status = SupportStatus::solved;
            if (ticket_ && failure.refusal && failure.refusal->isTicketClosed()) {
                ticket_->status = SupportStatus::closed;
                ended_ = true;
            }
            present();
        });
    // Shows the busy state: the spinner replaces the send button and attaching is disabled.
    present();
}

// A refused file leaves an earlier attachment in place and shows the reason under the field. If
// nothing was chosen, everything stays as it was, including an error already shown.
void SupportThreadScreen::pickImage() {
    life_.start(chooseSupportAttachment(attachButton_ ? attachButton_ : this), threadArea, [this](AttachmentChoice choice) {
        if (choice.refusal) {
            error_ = *choice.refusal;
        } else if (choice.picked) {
            attachment_ = choice.picked->bytes;
            attachmentName_ = choice.picked->fileName;
            // A new picture replacing an old one leaves "has an attachment" unchanged, so this
            // count is what tells presentComposer() to update the chip.
            ++attachmentSerial_;
            error_.reset();
        } else {
            return;
        }
        present();
    });
}

// Uses its own action, so marking the ticket solved is not blocked by a reply that is still being
// sent.
void SupportThreadScreen::solve() {
    if (markAction_.busy()) return;
    markAction_.start([this] { return AppScope::read(this).support().solveSupportTicket(ticketId_); },
                      [this](SupportTicket solved) {
                          ticket_ = std::move(solved);
                          present();
                      },
                      [this](const ActionFailure& failure) {
                          present();
                          Toast::show(this, failure.message, ToastOptions::warning());
                      });
    present();
}

// Shares replyAction_ with send(), so a reply and a reopening cannot run at the same time, and
// both lock the notice's buttons.
void SupportThreadScreen::reopen() {
    if (replyAction_.busy()) return;
    error_.reset();
    replyAction_.start([this] { return AppScope::read(this).support().reopenSupportTicket(ticketId_); },
                       [this](SupportTicket reopened) {
                           ticket_ = std::move(reopened);
                           present();
                       },
                       [this](const ActionFailure& failure) {
                           error_ = failure.message;
                           // Reopening is no longer possible, though the held status may still say
                           // solved. ended_ switches the footer to the closed form, which offers a
                           // new conversation instead of another try.
                           if (failure.refusal && (failure.refusal->isReopenWindow() || failure.refusal->isTicketClosed()))
                               ended_ = true;
                           present();
                       });
    present();
}

// Shows the score at once and settles it when the service answers. On success the returned ticket
// replaces the held one while ratedScore_ stays, so the row keeps showing the choice.
void SupportThreadScreen::rate(int score) {
    if (!ticket_) return;
    ticket_->csatScore = score;
    ratedScore_ = score;
    present();
    rateAction_.start([this, score] { return AppScope::read(this).support().rateSupportTicket(ticketId_, score); },
                      [this](SupportTicket rated) {
                          ticket_ = std::move(rated);
                          present();
                          Toast::show(this, QStringLiteral("Thanks for rating. The team reads every one"));
                      },
                      [this](const ActionFailure& failure) {
                          ratedScore_.reset();
                          // If the ticket was already rated, its score stays while ratedScore_ is
                          // gone, so ratingShown() turns false and the row leaves. After any other
                          // failure both are cleared and the row returns without a choice, ready
                          // for another try.
                          if (!(failure.refusal && failure.refusal->isAlreadyRated()) && ticket_) ticket_->csatScore.reset();
                          present();
                          Toast::show(this, failure.message, ToastOptions::warning());
                      });
}

// Opens the new-ticket sheet filled in from this conversation: category, device, invoice, a "Re: "
// subject and a first line naming the old ticket. A ticket without a number is named by its id.
void SupportThreadScreen::newTicket() {
    if (!ticket_) return;
    const SupportTicket t = *ticket_;
    const QString reference = t.number.isEmpty() ? t.id : t.number;
    life_.start(showNewTicketSheet(this, t.category, t.deviceId.value_or(QString()), QStringLiteral("Re: ") + t.subject,
                                   QStringLiteral("Following on from conversation ") + reference + QStringLiteral(".\n\n"),
                                   t.invoiceId.value_or(QString())),
                threadArea, [this](const std::optional<QString>& created) {
                    if (!created) return;
                    // The new conversation takes this screen's place in the stack instead of going
                    // on top, so Back does not return to the ended one.
                    if (Navigator* stack = Navigator::of(this)) stack->replace(this, new SupportThreadScreen(*created));
                });
}

void SupportThreadScreen::showDetailsSheet() {
    if (!ticket_) return;
    // Ticket and notes are copied for the sheet. It is a snapshot: later refreshes update the side
    // panel's details_, not this view.
    const SupportTicket t = *ticket_;
    const QString n = notes();
    // The sheet is built here and now, so the page it navigates from is this one.
    detach(showAppSheet(this, [t, n, this](QWidget* scope) -> QWidget* {
        auto* holder = new QWidget(scope);
        auto* outer = new QVBoxLayout(holder);
        outer->setContentsMargins(0, 0, 0, 0);
        // The rows keep their height; a long list scrolls inside the sheet.
        outer->addWidget(new AppSheet(new FitScroll(new SupportDetails(t, n, this, true)), AppSheet::defaultPadding(), holder));
        return holder;
    }), threadArea);
}

// Presenting.

void SupportThreadScreen::present() {
    // Each part reads the current members and changes existing widgets where it can, so present()
    // may follow any change of state and may run repeatedly.
    presentToolbar();
    presentBody();
    presentFooter();
}

void SupportThreadScreen::presentToolbar() {
    QList<QWidget*> leading;
    // Asked each time: the screen learns whether it stands in a pane only once placed. A view
    // left out of the bar is deleted by it.
    const bool back = !PaneScope::widthOf(this);
    if (back && !backButton_) {
        backButton_ = new ToolbarButton({.icon = &AppIcons::chevronLeft, .label = QStringLiteral("Back"), .onTap = [this] {
            if (Navigator* stack = Navigator::of(this); stack && stack->canPop()) stack->maybePop();
        }});
    }
    // Leaving the button out of the next setLeading() deletes it, so the pointer is dropped first
    // and a new button is made if Back is needed again.
    if (!back) backButton_ = nullptr;
    if (backButton_) leading.append(backButton_);
    if (ticket_) {
        // Title and tag are made together, so testing the title covers both.
        if (!title_) {
            title_ = new StyledText(QString(), [] { return toolbarTitleStyle(); });
            title_->setMaximumLines(1);
            tag_ = new SupportStatusTag(ticket_->status);
        }
        title_->setText(ticket_->title());
        // Half the toolbar's width leaves room for the tag and the buttons beside a long title.
        // resizeEvent() applies the same limit.
        title_->setMaximumTextWidth(std::max(0, toolbar_->width() / 2));
        tag_->setStatus(ticket_->status);
        leading << title_ << tag_;
    }
    toolbar_->setLeading(leading);
    // Both stay in the bar and are hidden when not offered: a button must outlive its own tap,
    // which may bring the bar up to date.
    if (!detailsButton_) {
        detailsButton_ = new ToolbarButton({.icon = &AppIcons::document, .label = QStringLiteral("Details"),
                                            .onTap = [this] { showDetailsSheet(); }});
        solveButton_ = new ToolbarButton({.icon = &AppIcons::check, .label = QStringLiteral("Mark solved"),
                                          .onTap = [this] { solve(); }});
        toolbar_->setTrailing({detailsButton_, solveButton_});
    }
    // The sheet stands in for the side panel, so its button appears only where the panel does not
    // fit.
    detailsButton_->setVisible(ready() && !wide());
    solveButton_->setVisible(ready() && active() && !ended_);
    solveButton_->setLabel(markAction_.busy() ? QStringLiteral("Marking...") : QStringLiteral("Mark solved"));
    solveButton_->setEnabled(!markAction_.busy());
}

void SupportThreadScreen::presentBody() {
    if (loading_) thread_->setCurrentWidget(spinnerPage_);
    else if (loadError_) {
        failedText_->setText(*loadError_);
        thread_->setCurrentWidget(failedPage_);
    } else {
        thread_->setCurrentWidget(transcript_);
    }
    // Set whichever page is showing, so the transcript is already filled when the page changes to
    // it.
    transcript_->setMessages(messages_);

    const bool showSide = ready() && wide();
    side_->setVisible(showSide);
    const bool rating = ready() && ratingShown();
    // The rating row sits in the side panel on wide screens and ends the transcript otherwise.
    if (rating && (!rating_ || wasWide_ != showSide)) {
        if (rating_) rating_->deleteLater();
        rating_ = new SupportRating([this](int score) { rate(score); });
        if (showSide) {
            rating_->setContentsMargins(0, sideRatingGap, 0, 0);
            sideColumn_->insertWidget(sideColumn_->count() - 1, rating_);
        }
        else transcript_->setTrailing(rating_);
    } else if (!rating && rating_) {
        // Whichever place holds the row has to give it up. In the side panel it is deleted later
        // rather than at once, because present() can run from the row's own tap.
        if (transcript_->trailing() == rating_) transcript_->setTrailing(nullptr);
        else rating_->deleteLater();
        rating_ = nullptr;
    }
    if (rating_) rating_->setChosen(ratedScore_);
    // Stored after the comparison above, which needs the previous layout. resizeEvent() compares
    // against it too.
    wasWide_ = showSide;
    presentDetails();
}

// Also called on its own when the app state changes, without presenting the rest. An existing view
// is updated in place; when the panel goes, the view is deleted and made anew the next time.
void SupportThreadScreen::presentDetails() {
    if (ready() && wide()) {
        if (details_) {
            details_->present(*ticket_, notes());
        } else {
            details_ = new SupportDetails(*ticket_, notes(), this, false);
            sideColumn_->insertWidget(0, details_);
        }
    } else if (details_) {
        details_->deleteLater();
        details_ = nullptr;
    }
}

void SupportThreadScreen::presentFooter() {
    footer_->setVisible(ready());
    if (!ready()) return;
    if (composing()) {
        // Composer and notice are each built once and then shown or hidden in turn, so a draft
        // survives while the ticket is solved and reopened.
        if (!composer_) {
            composer_ = buildComposer();
            footerColumn_->addWidget(composer_);
        }
        if (notice_) notice_->hide();
        composer_->show();
        presentComposer();
        return;
    }
    if (!notice_) {
        notice_ = buildNotice();
        footerColumn_->addWidget(notice_);
    }
    if (composer_) composer_->hide();
    // ended_ brings up the closed wording even for a ticket whose status is still solved.
    presentNotice(ended_ || ticket_->status == SupportStatus::closed);
    notice_->show();
}

// Makes both buttons in advance; presentNotice() shows one of them, depending on whether the
// conversation is closed.
QWidget* SupportThreadScreen::buildNotice() {
    auto* notice = new QWidget;
    auto* row = new QHBoxLayout(notice);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(noticeGap);
    noticeText_ = new StyledText(QString(), [] { return noticeStyle(); }, true);
    row->addWidget(noticeText_, 1);
    auto* start = new PrimaryButton(QStringLiteral("New conversation"), [this] { newTicket(); });
    start->setFullWidth(false);
    newButton_ = start;
    row->addWidget(start, 0, Qt::AlignVCenter);
    auto* again = new SecondaryButton(QStringLiteral("Reopen"), [this] { reopen(); });
    again->setFullWidth(false);
    reopenButton_ = again;
    row->addWidget(again, 0, Qt::AlignVCenter);
    return notice;
}

void SupportThreadScreen::presentNotice(bool closed) {
    // Changed in place: a rebuild on every refresh would take the focus and a held press.
    notice_->setObjectName(closed ? QStringLiteral("closedNotice") : QStringLiteral("solvedNotice"));
    // An error, such as a refused reopening, takes the place of the standard sentence instead of
    // adding a second line.
    noticeText_->setText(error_.value_or(
        closed ? QStringLiteral("This conversation is closed. Start a new one and we will pick it up from here.")
               : QStringLiteral("Marked solved. If it is not, reopen it: that keeps everything we have already said.")));
    newButton_->setVisible(closed);
    newButton_->setEnabled(!replyAction_.busy());
    reopenButton_->setVisible(!closed);
    reopenButton_->setLabel(replyAction_.busy() ? QStringLiteral("Reopening…") : QStringLiteral("Reopen"));
    reopenButton_->setEnabled(!replyAction_.busy());
}

// Wraps a button so it sits level with the last line of the reply field. The stretch pushes it
// down as the field grows, and the recorded line and column let presentFieldLine() adjust height
// and bottom margin later.
QWidget* SupportThreadScreen::fieldLineHolder(QWidget* button) {
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    auto* line = new QWidget;
    line->setFixedHeight(qRound(fieldLine_));
    auto* centre = new QVBoxLayout(line);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(button, 0, Qt::AlignCenter);
    column->addWidget(line);
    fieldLineBoxes_.append(line);
    fieldLineHolders_.append(column);
    return holder;
}

// Runs after each presentComposer() and each resize of the field, because both the box and what
// stands under it can change size.
void SupportThreadScreen::presentFieldLine() {
    if (!field_) return;
    const QRect box = field_->editor()->parentWidget()->geometry();
    // Measured only on the empty one-line field without an error, so typing never moves the buttons.
    if (field_->text().isEmpty() && !field_->errorLine()->isVisibleTo(field_) && box.height() > 0 &&
        std::abs(box.height() - fieldLine_) > fieldLineChange)
        fieldLine_ = box.height();
    // Level with the field's box, not with an error or counter under it.
    const int below = std::max(0, field_->height() - box.bottom() - 1);
    for (QWidget* line : fieldLineBoxes_) line->setFixedHeight(qRound(fieldLine_));
    // With a field 60 high whose box covers rows 0 to 39, bottom() is 39, since QRect counts the
    // last row inside, and the margin becomes 60 - 39 - 1 = 20.
    for (QVBoxLayout* column : fieldLineHolders_) column->setContentsMargins(0, 0, 0, below);
}

QWidget* SupportThreadScreen::buildComposer() {
    auto* composer = new QWidget;
    composer->setObjectName(QStringLiteral("composer"));
    auto* column = new QVBoxLayout(composer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(composerGap);
    // Removing the picture also raises the serial, so a reply still under way does not treat the
    // attachment as unchanged when it completes.
    chip_ = new AttachmentPicker(std::nullopt, QString(), {}, [this] {
        attachment_.reset();
        attachmentName_ = QStringLiteral("Screenshot");
        ++attachmentSerial_;
        present();
    });
    chip_->hide();
    column->addWidget(chip_, 0, Qt::AlignLeft);
    auto* row = new QHBoxLayout;
    row->setSpacing(composerGap);
    auto* attach = new AppIconButton(AppIcons::plus, [this] { pickImage(); }, QStringLiteral("Attach"), buttonBox);
    attachButton_ = attach;
    row->addWidget(fieldLineHolder(attach));
    AppTextField::Options reply;
    reply.hint = QStringLiteral("Write a reply. Shift+Enter for a new line");
    reply.label = QStringLiteral("Reply");
    reply.minLines = 1;
    reply.maxLines = replyMaxLines;
    reply.maxRunes = maxReplyRunes;
    field_ = new AppTextField(reply);
    // Typing updates just the composer, not the whole screen: the send slot opens with the first
    // visible character and closes when the text is blank again.
    connect(field_, &AppTextField::textChanged, this, [this] { presentComposer(); });
    // The editor is watched for Enter and the field for changes of size; eventFilter() tells them
    // apart by the watched object.
    field_->editor()->installEventFilter(this);
    field_->installEventFilter(this);
    row->addWidget(field_, 1);
    auto* send = new AppIconButton(AppIcons::send, [this] { this->send(); }, QStringLiteral("Send"), sendBox);
    send->setBackground(&AppColors::accent);
    send->setIconColor(&AppColors::onAccent);
    auto* slot = new QStackedWidget;
    slot->setObjectName(QStringLiteral("sendSlot"));
    auto* spinnerHolder = new QWidget;
    auto* spinning = new QVBoxLayout(spinnerHolder);
    spinning->setContentsMargins(0, 0, 0, 0);
    spinning->addWidget(new Spinner(18), 0, Qt::AlignCenter);
    slot->addWidget(send);
    slot->addWidget(spinnerHolder);
    // Starts with no width, as there is nothing to send yet; presentComposer() animates it open.
    slot->setFixedSize(0, sendBox);
    sendSlot_ = slot;
    // The slot grows in and out rather than jumping, so the field's edge moves gently.
    slotWidth_ = new Tween(0, sendSlotResize, Curves::easeOutCubic(), slot);
    // With the slot as context, the connection ends when the slot is destroyed, so no later step
    // can touch it.
    connect(slotWidth_, &Tween::changed, slot, [slot, tween = slotWidth_] { slot->setFixedWidth(qRound(tween->value())); });
    row->addWidget(fieldLineHolder(slot));
    column->addLayout(row);
    return composer;
}

void SupportThreadScreen::presentComposer() {
    if (!field_) return;
    field_->setError(error_);
    attachButton_->setEnabled(!replyAction_.busy());
    // The picture is handed over only when its presence or serial has changed, so typing does not
    // set it again at each key.
    if (chip_->hasAttachment() != attachment_.has_value() || shownSerial_ != attachmentSerial_) {
        chip_->setAttachment(attachment_, attachmentName_);
        shownSerial_ = attachmentSerial_;
    }
    chip_->setVisible(attachment_.has_value());
    auto* slot = static_cast<QStackedWidget*>(sendSlot_);
    const bool something = !field_->text().trimmed().isEmpty() || attachment_.has_value();
    // Page 0 is the button and page 1 the spinner, in the order buildComposer() added them.
    slot->setCurrentIndex(replyAction_.busy() ? 1 : 0);
    // The slot stays open while busy even if the field is emptied, so the spinner remains visible.
    slotWidth_->animateTo(replyAction_.busy() || something ? sendBox : 0);
    presentFieldLine();
}

bool SupportThreadScreen::eventFilter(QObject* watched, QEvent* event) {
    if (field_ && watched == field_ && event->type() == QEvent::Resize) presentFieldLine();
    if (field_ && watched == field_->editor() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter is consumed even when nothing can be sent, so an empty or busy composer does not
        // gain a new line from it.
        if (isSendKey(key)) {
            if (canSend()) send();
            return true;
        }
        if (isNewLineKey(key)) {
            // Inserted at the cursor, replacing any selection, just as typed text would.
            if (auto* editor = qobject_cast<QPlainTextEdit*>(field_->editor())) editor->textCursor().insertText(QStringLiteral("\n"));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SupportThreadScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A full update is needed only when the side panel has to come or go; other size changes just
    // affect the title's limit.
    if (wide() != wasWide_ && ready()) present();
    else if (title_) title_->setMaximumTextWidth(std::max(0, toolbar_->width() / 2));
}

void SupportThreadScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::bg());
}

// Tries three places in order: a page in the settings stack when the caller is embedded in one
// that has a navigator, then the settings dialog at its support section if a shell is live, and
// otherwise a screen pushed from the caller. Each branch waits for what it opened before the task
// ends.
QCoro::Task<> openSupportThread(QWidget* context, QString ticketId) {
    if (Navigator* stack = SettingsHost::embedded(context) ? Navigator::of(context) : nullptr) {
        co_await awaitPage(settingsPage(stack, new SupportThreadScreen(ticketId)));
        co_return;
    }
    if (AppShell::live()) {
        // The shell anchors the dialog: the caller may be a panel or sheet about to close.
        co_await showSettingsDialog(AppShell::live(), SettingsSection::support, ticketId);
        co_return;
    }
    co_await pushScreen(context, new SupportThreadScreen(ticketId));
}
