#include "support/photo_view.h"
#include "support/support_attachments.h"
#include "support/support_details.h"
#include "support/support_thread.h"
#include "support/support_transcript.h"

#include "settings_pages_fixture.h"
#include "state/support_area.h"
#include "support/pixels.h"
#include "support/scoped_time_zone.h"
#include "widgets/pane_toolbar.h"
#include "widgets/press_scale.h"
#include "widgets/toolbar_button.h"

#include "platform/file_dialogs.h"
#include "widgets/app_menu.h"
#include "widgets/app_menu_card.h"

#include "shell/settings_host.h"

#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>
#include <QGuiApplication>
#include <QStyleHints>
#include <QFile>
#include <QTemporaryDir>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

namespace {

using namespace std::chrono_literals;

// The requests for replies and pictures are found by appending to this path.
const QString threadOf703 = QStringLiteral("/v1/support/tickets/tk-703");

// Without a time the message is untimed, which matters for grouping and day separators. The
// attachment starts out empty; tests that need one set it afterwards.
SupportMessage message(const char* id, SupportAuthor author, std::optional<QDateTime> at, const char* body = "text") {
    return SupportMessage{.id = id, .author = author, .body = body, .at = at, .attachment = std::nullopt};
}

QByteArray redPng() { return flatPicture(40, 20, Qt::red); }

// Answers the open and save dialogs with the paths given, noting the names proposed for saving.
class ScriptedDialogs {
public:
    // Installs both dialogs at once through a static script, so one instance at a time can be in
    // force.
    ScriptedDialogs(QString openPath, QString savePath) {
        FileDialogs::Script script;
        script.openFiles = [openPath](QString, QString, bool) -> QCoro::Task<QStringList> { co_return QStringList{openPath}; };
        // Captures `this` to record the suggested name, so the object has to outlive any save
        // dialog the test opens. The path returned is fixed, whatever name was proposed.
        script.saveAs = [this, savePath](QString, QString suggested) -> QCoro::Task<std::optional<QString>> {
            proposed << suggested;
            co_return savePath;
        };
        FileDialogs::script(std::move(script));
    }
    // Clears the static script; left behind, it would write through a dead `this` in a later test.
    ~ScriptedDialogs() { FileDialogs::script({}); }
    // Not copyable: the installed script points at this very object, and the destructor of a copy
    // would clear it too early.
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    QStringList proposed;
};

// A refusal the stand-in holds until its clock has moved 1 s.
QJsonObject heldRefusal(const char* message) {
    return QJsonObject{{"status", 503},
                       {"body", QJsonObject{{"error", QJsonObject{{"code", "busy"}, {"message", message}}}}},
                       {"hold_ms", 1000}};
}

// The time is read in the zone in force when it is used, so tests that depend on calendar days set
// a ScopedTimeZone before calling this.
QDateTime local(int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime); }

// Pure rules: facts from notes, groups and days, the editor after a send, the merge.

TEST(SupportContextFacts, ReadsKeysValuesAndSkipsHeadings) {
    // One line for each rule. A line splits at a colon followed by a space, with the parts
    // trimmed; "App version:1.2" has no space there and stays whole. An empty key or one that is
    // too long, here 30 characters, also leaves the line whole with an empty value. "Context:"
    // with nothing after it is a heading and is dropped, as is the blank line.
    const QString notes = QStringLiteral("Context:\n  Device: Cloud phone S2 \n\nRegion: US\nno separator here\n"
                                         "A very long key that goes past: the limit\nApp version:1.2\n: empty key");
    const QList<ContextFact> expected = {{"Device", "Cloud phone S2"},
                                         {"Region", "US"},
                                         {"no separator here", ""},
                                         {"A very long key that goes past: the limit", ""},
                                         {"App version:1.2", ""},
                                         {": empty key", ""}};
    // Compares the lists in order, so the facts must keep the order of the notes.
    EXPECT_EQ(SupportDetails::contextFacts(notes), expected);
    EXPECT_TRUE(SupportDetails::contextFacts(QString()).isEmpty());
}

// Two messages belong together when they share the author and the local day and lie less than ten
// minutes apart: 10:00 and 10:09 do, 10:00 and 10:10 do not. 23:58 and 0:02 are only four minutes
// apart but fall on two days. A message without a time has nothing to measure from.
TEST(SupportTranscriptRules, GroupsRunsOfOneAuthorWithinTenMinutesOfOneDay) {
    ScopedTimeZone zone(ScopedTimeZone::berlin);
    struct Case {
        const char* name;
        SupportMessage a;
        SupportMessage b;
        bool together;
    };
    const Case cases[] = {
        {"9 minutes", message("a", SupportAuthor::admin, local(2025, 3, 1, 10, 0)),
         message("b", SupportAuthor::admin, local(2025, 3, 1, 10, 9)), true},
        {"10 minutes", message("a", SupportAuthor::admin, local(2025, 3, 1, 10, 0)),
         message("b", SupportAuthor::admin, local(2025, 3, 1, 10, 10)), false},
        {"across midnight", message("a", SupportAuthor::user, local(2025, 3, 1, 23, 58)),
         message("b", SupportAuthor::user, local(2025, 3, 2, 0, 2)), false},
        {"other author", message("a", SupportAuthor::user, local(2025, 3, 1, 10, 0)),
         message("b", SupportAuthor::admin, local(2025, 3, 1, 10, 1)), false},
        {"untimed", message("a", SupportAuthor::user, std::nullopt), message("b", SupportAuthor::user, local(2025, 3, 1, 10, 1)),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SupportTranscript::together(c.a, c.b), c.together);
    }
}

TEST(SupportTranscriptRules, NamesDaysFromTheClocksToday) {
    ScopedTimeZone zone(ScopedTimeZone::berlin);
    // Half past midnight shows that calendar days count, not hours: 23:50 is only 40 minutes back
    // and is still "Yesterday". The year is added only when it differs from the current one.
    const QDateTime now = local(2025, 3, 10, 0, 30);
    const std::pair<QDateTime, const char*> cases[] = {
        {local(2025, 3, 10, 0, 5), "Today"},
        {local(2025, 3, 9, 23, 50), "Yesterday"},
        {local(2025, 3, 7, 12, 0), "Mar 7"},
        {local(2024, 3, 7, 12, 0), "Mar 7, 2024"},
    };
    for (const auto& [time, label] : cases) {
        SCOPED_TRACE(label);
        EXPECT_EQ(SupportTranscript::day(time, now), QString::fromLatin1(label));
    }
}

// The reader can go on typing while a reply is on its way, so only the sent text and the blanks
// after it are removed. For "hello  world" that is 5 + 2 = 7 characters: a caret at 12 moves to 5,
// and one at 3 would reach -4 and stops at 0. A field that does not begin with the sent text is
// left alone.
TEST(SupportThreadRules, AfterSentCutsTheSentTextFromTheFront) {
    struct Case {
        const char* field;
        int caret;
        const char* expected;
        int expectedCaret;
    };
    const Case cases[] = {
        {"hello", 5, "", 0},
        {"hello  world", 12, "world", 5},
        {"hello  world", 3, "world", 0},   // not below 0
        {"other", 2, "other", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        QPlainTextEdit editor;
        editor.setPlainText(QString::fromLatin1(c.field));
        // textCursor() returns a copy, so the moved cursor has to be set back for the caret to
        // change.
        QTextCursor cursor = editor.textCursor();
        cursor.setPosition(c.caret);
        editor.setTextCursor(cursor);
        SupportThreadScreen::afterSent(&editor, QStringLiteral("hello"));
        EXPECT_EQ(editor.toPlainText(), QString::fromLatin1(c.expected));
        EXPECT_EQ(editor.textCursor().position(), c.expectedCaret);
        // The anchor has to follow the caret; otherwise the cut would leave a piece of text
        // selected.
        EXPECT_EQ(editor.textCursor().anchor(), c.expectedCaret);
    }
}

// The fresh list sets the order and content. Starting from m1 with bytes and m9, and a fresh list
// of m0 and m1 without bytes, the result is m0, m1 with its old bytes, then m9, which the service
// does not list yet.
TEST(SupportThreadRules, MergeKeepsFetchedBytesAndRepliesNotListedYet) {
    SupportMessage picture = message("m1", SupportAuthor::user, std::nullopt, "");
    picture.attachment = SupportAttachment{.id = "a1", .contentType = "image/png", .sizeBytes = 3, .fileName = std::nullopt,
                                           .url = std::nullopt, .bytes = QByteArray("png")};
    SupportMessage sent = message("m9", SupportAuthor::user, std::nullopt, "just sent");
    SupportMessage listed = picture;
    // Plays the same message as a reload brings it, without the picture's bytes.
    listed.attachment->bytes.reset();
    const QList<SupportMessage> merged =
        SupportThreadScreen::mergeMessages({picture, sent}, {message("m0", SupportAuthor::admin, std::nullopt), listed});
    ASSERT_EQ(merged.size(), 3);
    EXPECT_EQ(merged[0].id, "m0");
    EXPECT_EQ(merged[1].attachment->bytes, QByteArray("png"));
    EXPECT_EQ(merged[2].id, "m9");
}

// The screen against the stand-in.
class SupportThreadTest : public test::SettingsPageTest {
protected:
    // The phones are loaded before any conversation opens, because the details look a ticket's
    // phone up by its id; without them ph-1003 would not be found as "Gaming rig".
    void SetUp() override {
        SettingsPageTest::SetUp();
        signIn(test::demoEmail);
        run(state.phones().loadDevices());
    }
    // The default width of 1200 leaves room for the side panel, which needs 960. The window is
    // resized before the push so that the first layout already has that width. The load may still
    // be running on return, so callers wait with readied or for a text.
    SupportThreadScreen* openThread(const QString& id, int width = 1200) {
        window.resize(width, 760);
        auto* screen = new SupportThreadScreen(id);
        navigator->push(screen);
        drainEvents();
        return screen;
    }
    // Waits for the ticket and for one of the three footers. The ticket alone would not do, since
    // tests reach for the composer or a notice right afterwards.
    bool readied(SupportThreadScreen* screen) {
        return waitUntil(
            [&] {
                const bool footer = screen->findChild<QWidget*>("composer") || screen->findChild<QWidget*>("solvedNotice") ||
                                    screen->findChild<QWidget*>("closedNotice");
                return screen->ticket().has_value() && footer;
            },
            test::promptPatience);
    }
    static int threadRequests(const QString& path = threadOf703) { return requestsOf("GET", path).size(); }
    // No pass is left over: one more trigger, after the ticket was solved at the service, shows
    // the solved notice with exactly one more request. (A reply from support would not do: its
    // notification reloads the list again.)
    void expectSettledAt(SupportThreadScreen* screen, int requests) {
        // Solving at the service gives the next pass a result that can be seen, so the wait below
        // has something certain to look for.
        run(state.support().solveSupportTicket(screen->ticketId()));
        run(state.support().loadSupportTickets());
        // First waits for at least one more request, then drains the events and demands exactly
        // one more. A leftover pass would push the count higher and fail the second check.
        ASSERT_TRUE(waitUntil([&] { return visibleNamed(screen, "solvedNotice") && threadRequests() >= requests + 1; },
                              test::promptPatience));
        drainEvents();
        EXPECT_EQ(threadRequests(), requests + 1);
    }
    // findChild also finds hidden widgets, and the footers can exist while hidden, so visibility
    // is asked for separately. Gives null both for a missing and for a hidden one.
    static QWidget* visibleNamed(SupportThreadScreen* screen, const char* name) {
        auto* widget = screen->findChild<QWidget*>(name);
        return widget && widget->isVisibleTo(screen) ? widget : nullptr;
    }
    // Looks the button up by its present label at each call, because the label changes while a
    // ticket is being marked; a pointer kept from before may no longer be the right one.
    static ToolbarButton* toolbarButton(SupportThreadScreen* screen, const QString& label) {
        for (QWidget* view : screen->findChild<PaneToolbar*>()->trailing())
            if (auto* button = qobject_cast<ToolbarButton*>(view); button && button->isVisibleTo(screen) && button->label() == label)
                return button;
        return nullptr;
    }
    static QStringList toolbarLabels(SupportThreadScreen* screen) {
        QStringList labels;
        for (QWidget* view : screen->findChild<PaneToolbar*>()->trailing())
            if (auto* button = qobject_cast<ToolbarButton*>(view); button && button->isVisibleTo(screen)) labels << button->label();
        return labels;
    }
    // Null when the screen has no text field, as for a solved ticket; one test uses that to choose
    // between replying and reopening.
    static QPlainTextEdit* editorOf(SupportThreadScreen* screen) {
        auto* field = screen->findChild<AppTextField*>();
        return field ? qobject_cast<QPlainTextEdit*>(field->editor()) : nullptr;
    }
    // The key press is delivered at once, while the work it starts continues through the event
    // loop, hence the drain.
    static void pressEnter(QWidget* editor, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(editor, Qt::Key_Return, mods);
        drainEvents();
    }
};

TEST_F(SupportThreadTest, AFailedFirstLoadShowsTheMessageThenARefreshShowsTheConversation) {
    // A single refusal is scripted, so the request after it is answered with the demo
    // conversation.
    standin().script("GET", threadOf703, QJsonArray{refusedWith(500, "server_error", "The desk is down")});
    auto* screen = openThread("tk-703");
    ASSERT_TRUE(waitUntil([&] { return showsText(screen, "The desk is down"); }, test::promptPatience));
    EXPECT_NE(accessibleNamed(screen, "Try again"), nullptr);
    // Recovery must come from the periodic refresh alone: "Try again" is offered but not pressed
    // here.
    clock.advance(SupportThreadScreen::refreshEvery);
    ASSERT_TRUE(waitUntil([&] { return showsText(screen, "We moved your phone to a quieter host. Does it look better tonight?"); },
                          test::promptPatience));
    EXPECT_FALSE(showsText(screen, "The desk is down"));
}

// The answer is a success by its status but has a number for the ticket and a string for the
// messages. It must end the load like a refusal, or the page would stay waiting.
TEST_F(SupportThreadTest, AnUnreadableFirstLoadOffersAnotherTryInsteadOfSpinningOn) {
    const QJsonObject unreadable{{"status", 200}, {"body", QJsonObject{{"ticket", 7}, {"messages", "none"}}}};
    standin().script("GET", threadOf703, QJsonArray{unreadable});
    auto* screen = openThread("tk-703");
    ASSERT_TRUE(waitUntil([&] { return showsText(screen, "Something went wrong."); }, test::promptPatience));
    // The unreadable answer has been used up, so this try reaches the demo conversation.
    click(accessibleNamed(screen, "Try again"));
    ASSERT_TRUE(waitUntil([&] { return showsText(screen, "We moved your phone to a quieter host. Does it look better tonight?"); },
                          test::promptPatience));
}

// Triggers here are revision changes that have fully landed: moving the clock would also start
// the app's own polling, whose late answers are triggers of their own.
TEST_F(SupportThreadTest, TriggersDuringARefreshCauseExactlyOneMorePass) {
    auto* screen = openThread("tk-703");
    ASSERT_TRUE(readied(screen));
    // Counted after the first load, so the sums below hold however many requests the opening took.
    const int before = threadRequests();
    // Holding the answer keeps one refresh in flight while further triggers arrive.
    standin().script("GET", threadOf703, QJsonArray{heldRefusal("Busy")});
    run(state.support().loadSupportTickets());
    ASSERT_TRUE(answered("GET", threadOf703, before + 1));   // held by the stand-in until its clock moves
    // Two triggers during the held refresh must be remembered as one. The refused refresh makes
    // before + 1 and the single follow-up makes before + 2.
    run(state.support().loadSupportTickets());
    run(state.support().loadSupportTickets());
    standin().advance(1000ms);
    ASSERT_TRUE(waitUntil([&] { return threadRequests() >= before + 2; }, test::promptPatience));
    expectSettledAt(screen, before + 2);
}

// The same merging of triggers as for a refresh, but while there is no conversation to show yet:
// the refused first load is request 1, and both triggers together cause request 2.
TEST_F(SupportThreadTest, TriggersDuringTheFirstLoadCauseExactlyOneMorePass) {
    standin().script("GET", threadOf703, QJsonArray{heldRefusal("Not yet")});
    window.resize(1200, 760);
    auto* screen = new SupportThreadScreen("tk-703");
    navigator->push(screen);
    // The load has to be in flight before the triggers are sent; otherwise they would not test
    // what happens during a load.
    ASSERT_TRUE(answered("GET", threadOf703, 1));
    run(state.support().loadSupportTickets());
    run(state.support().loadSupportTickets());
    standin().advance(1000ms);
    ASSERT_TRUE(readied(screen));   // the failed first load, then the one more pass
    ASSERT_TRUE(waitUntil([&] { return threadRequests() >= 2; }, test::promptPatience));
    expectSettledAt(screen, 2);
}

TEST_F(SupportThreadTest, TryAgainIsOneLoadAtATimeAndTheFailureStaysMeanwhile) {
    // Two answers in order: a refusal at once for the opening, then a held one for the retry. The
    // third request falls through to the demo conversation.
    standin().script("GET", threadOf703,
                     QJsonArray{refusedWith(500, "server_error", "The desk is down"),
                                QJsonObject{{"status", 503}, {"body", QJsonObject{{"error", QJsonObject{{"code", "busy"}, {"message", "Still down"}}}}},
                                            {"hold_ms", 1000}}});
    auto* screen = openThread("tk-703");
    ASSERT_TRUE(waitUntil([&] { return showsText(screen, "The desk is down"); }, test::promptPatience));
    auto* retry = qobject_cast<PressScale*>(shownNamed(screen, "Try again"));
    ASSERT_NE(retry, nullptr);
    // The second call must start nothing, as the retry from the first is still running; the count
    // of 2 below proves it.
    retry->activate();
    retry->activate();   // a double click
    ASSERT_TRUE(answered("GET", threadOf703, 2));
    run(state.support().loadSupportTickets());   // a trigger waits for the load in flight
    drainEvents();
    EXPECT_EQ(threadRequests(), 2);
    EXPECT_TRUE(showsText(screen, "The desk is down"));   // no spinner while it asks again
    // Releases the second refusal. The trigger that waited then causes the third request on its
    // own, and that one succeeds, so the settled count is 3.
    standin().advance(1000ms);
    ASSERT_TRUE(waitUntil([&] { return showsText(screen, "We moved your phone to a quieter host. Does it look better tonight?"); },
                          test::promptPatience));
    expectSettledAt(screen, 3);
}

// New messages may pull the view down only when the reader is already near the end; someone
// reading further up keeps their place.
TEST_F(SupportThreadTest, ARevisionChangeRefreshesAndNewMessagesJumpOnlyNearTheEnd) {
    auto* screen = openThread("tk-703", 900);
    ASSERT_TRUE(readied(screen));
    auto* transcript = screen->findChild<SupportTranscript*>();
    QScrollBar* bar = transcript->verticalScrollBar();
    // A conversation opens at its end. The maximum must be above 0 as well, because a list that
    // does not scroll would satisfy value == maximum without showing anything.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }, test::promptPatience));

    // Adds a reply on the service's side only; the screen learns of it through the load that
    // follows.
    standin().control("support_reply", QJsonObject{{"account", test::demoEmail}, {"ticket", "tk-703"}, {"body", "First news"}});
    run(state.support().loadSupportTickets());
    ASSERT_TRUE(waitUntil([&] { return showsText(screen, "First news"); }, test::promptPatience));
    EXPECT_TRUE(waitUntil([&] { return bar->value() == bar->maximum(); }, test::promptPatience));

    struct Case {
        const char* body;
        int fromEnd;
        bool jumps;
    };
    // One step inside nearEnd follows the new message and one step outside does not. The -1 is a
    // marker for the very top, not a distance.
    for (const Case c : {Case{"Near news", SupportThreadScreen::nearEnd - 1, true},
                         Case{"Far news", SupportThreadScreen::nearEnd + 1, false}, Case{"Top news", -1, false}}) {
        SCOPED_TRACE(c.body);
        drainEvents();   // the list has its final height before the reader scrolls
        const int scrolledTo = c.fromEnd < 0 ? 0 : bar->maximum() - c.fromEnd;
        bar->setValue(scrolledTo);
        standin().control("support_reply", QJsonObject{{"account", test::demoEmail}, {"ticket", "tk-703"}, {"body", c.body}});
        run(state.support().loadSupportTickets());
        ASSERT_TRUE(waitUntil([&] { return showsText(screen, c.body); }, test::promptPatience));
        if (c.jumps) {
            EXPECT_TRUE(waitUntil([&] { return bar->value() == bar->maximum(); }, test::promptPatience))
                << bar->value() << " " << bar->maximum() << " " << scrolledTo;
        } else {
            drainEvents();
            // New messages are added below, so an untouched scroll value means that the reader
            // still sees the same lines.
            EXPECT_EQ(bar->value(), scrolledTo);
        }
    }
}

TEST_F(SupportThreadTest, EnterSendsAndShiftEnterBreaksTheLine) {
    auto* screen = openThread("tk-703");
    ASSERT_TRUE(readied(screen));
    QPlainTextEdit* editor = editorOf(screen);
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    QTest::keyClicks(editor, "   ");
    // Blanks alone count as an empty reply, so Enter must not post.
    pressEnter(editor);
    EXPECT_EQ(requestsOf("POST", threadOf703 + "/messages").size(), 0);   // blanks send nothing

    editor->clear();
    QTest::keyClicks(editor, "hello");
    pressEnter(editor, Qt::ShiftModifier);
    EXPECT_EQ(editor->toPlainText(), "hello\n");
    QTest::keyClicks(editor, "there");
    pressEnter(editor);
    ASSERT_TRUE(answered("POST", threadOf703 + "/messages", 1));
    // The field is emptied only after the send has succeeded, so this waits further than the
    // arrival of the request.
    ASSERT_TRUE(waitUntil([&] { return editor->toPlainText().isEmpty(); }, test::promptPatience));
    EXPECT_EQ(bodyOf(requestsOf("POST", threadOf703 + "/messages"), 0).value("body").toString(), "hello\nthere");
    EXPECT_EQ(screen->messages().last().body, "hello\nthere");

    // Keypad Enter sends too; while the send is held, Enter and its repeats send nothing more
    // and the field stays open for typing.
    standin().script("POST", threadOf703 + "/messages", QJsonArray{heldRefusal("Not this time")});
    QTest::keyClicks(editor, "again");
    QTest::keyClick(editor, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(answered("POST", threadOf703 + "/messages", 2));
    QTest::keyClicks(editor, " more");
    // Built by hand because the last argument, the auto-repeat flag, cannot be set through
    // QTest::keyClick. A held-down Enter must not send the reply again.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r", true);
    QCoreApplication::sendEvent(editor, &repeat);
    pressEnter(editor);
    // "again" is on its way when " more" is typed. The added text must land in the field, and the
    // two extra Enter presses must not break the line.
    EXPECT_EQ(editor->toPlainText(), "again more");
    EXPECT_FALSE(editor->isReadOnly());
    standin().advance(1000ms);
    ASSERT_TRUE(waitUntil([&] { return showsText(screen, "Not this time"); }, test::promptPatience));
    EXPECT_EQ(editor->toPlainText(), "again more");   // a failed send keeps the text
    // The two are "hello\nthere" and "again"; neither the repeat nor the second Enter added a
    // third.
    EXPECT_EQ(requestsOf("POST", threadOf703 + "/messages").size(), 2);
}

TEST_F(SupportThreadTest, MarkSolvedIsOfferedForOpenAndWaitingTicketsOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"tk-704", true}, {"tk-701", true}, {"tk-703", true}, {"tk-702", false}, {"tk-705", false}};
    for (const auto& [ticket, offered] : cases) {
        SCOPED_TRACE(ticket);
        auto* screen = openThread(ticket);
        // Before the load is in, the button would be missing for any ticket, so checking earlier
        // would pass the `false` cases for the wrong reason.
        ASSERT_TRUE(readied(screen));
        EXPECT_EQ(toolbarButton(screen, "Mark solved") != nullptr, offered);
        navigator->pop();
        drainEvents();
    }
}

// Answers the program cannot read end a send or a marking like a refusal would, instead of
// leaving the composer or the toolbar busy for good.
TEST_F(SupportThreadTest, UnreadableAnswersEndTheSendAndTheMarking) {
    // One object serves both requests: `ticket` is a number and `id` is an array, so neither can
    // be read as what it should be.
    const QJsonObject unreadable{{"status", 200}, {"body", QJsonObject{{"ticket", 7}, {"id", QJsonArray{}}}}};
    standin().script("POST", "/v1/support/tickets/tk-704/messages", QJsonArray{unreadable});
    standin().script("POST", "/v1/support/tickets/tk-704/solve", QJsonArray{unreadable});
    auto* screen = openThread("tk-704");
    ASSERT_TRUE(readied(screen));
    QPlainTextEdit* editor = editorOf(screen);
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    QTest::keyClicks(editor, "keep this");
    pressEnter(editor);
    ASSERT_TRUE(waitUntil([&] { return showsText(screen, "Something went wrong."); }, test::promptPatience));
    // An unreadable answer does not prove that the reply arrived, so the text stays for another
    // try.
    EXPECT_EQ(editor->toPlainText(), "keep this");

    toolbarButton(screen, "Mark solved")->activate();
    ASSERT_TRUE(toastSays("Something went wrong."));
    // Fetched again by label, since the button showed another one while the marking ran.
    ASSERT_NE(toolbarButton(screen, "Mark solved"), nullptr);
    EXPECT_TRUE(toolbarButton(screen, "Mark solved")->isEnabled());
}

TEST_F(SupportThreadTest, MarkingShowsWhileItRunsAndAnEndedConversationOffersNoMarking) {
    // The held refusal keeps the marking running long enough to look at the toolbar in between.
    standin().script("POST", "/v1/support/tickets/tk-704/solve", QJsonArray{heldRefusal("Try later")});
    auto* screen = openThread("tk-704");
    ASSERT_TRUE(readied(screen));
    toolbarButton(screen, "Mark solved")->activate();
    ASSERT_TRUE(answered("POST", "/v1/support/tickets/tk-704/solve", 1));
    // During the request the label changes and the button is disabled, so the ticket cannot be
    // marked twice.
    ToolbarButton* marking = toolbarButton(screen, "Marking...");
    ASSERT_NE(marking, nullptr);
    EXPECT_FALSE(marking->isEnabled());
    standin().advance(1000ms);
    // A refused marking is reported by the toast, and the button comes back ready for another try.
    ASSERT_TRUE(toastSays("Try later"));
    ASSERT_NE(toolbarButton(screen, "Mark solved"), nullptr);
    EXPECT_TRUE(toolbarButton(screen, "Mark solved")->isEnabled());
    navigator->pop();
    drainEvents();

    // A reply refused as closed ends the conversation even while the service still says open.
    standin().script("POST", "/v1/support/tickets/tk-701/messages", QJsonArray{refusedWith(409, "ticket_closed", "Closed now")});
    auto* ended = openThread("tk-701");
    ASSERT_TRUE(readied(ended));
    QPlainTextEdit* editor = editorOf(ended);
    editor->setFocus();
    QTest::keyClicks(editor, "hello");
    pressEnter(editor);
    ASSERT_TRUE(waitUntil([&] { return visibleNamed(ended, "closedNotice") != nullptr; }, test::promptPatience));
    // The refusal code outweighs the status last loaded: the ticket still counts as open at the
    // service, yet the ended conversation offers no marking.
    EXPECT_EQ(toolbarButton(ended, "Mark solved"), nullptr);
}

TEST_F(SupportThreadTest, MarkSolvedOnlyForActiveTicketsThenTheRatingAsks) {
    // The solved screen stays beneath the next one, so all lookups go through the screen they
    // concern and not through the window.
    auto* solved = openThread("tk-702");
    ASSERT_TRUE(readied(solved));
    EXPECT_FALSE(toolbarLabels(solved).contains("Mark solved"));
    EXPECT_EQ(accessibleNamed(solved, "3 out of 5"), nullptr);   // rated before

    auto* screen = openThread("tk-704");
    ASSERT_TRUE(readied(screen));
    ASSERT_TRUE(toolbarLabels(screen).contains("Mark solved"));
    for (QWidget* view : screen->findChild<PaneToolbar*>()->trailing())
        if (auto* button = qobject_cast<ToolbarButton*>(view); button && button->label() == "Mark solved") button->activate();
    // The footer turns once the service has confirmed, and only then can the rating be asked for.
    ASSERT_TRUE(waitUntil([&] { return visibleNamed(screen, "solvedNotice") != nullptr; }, test::promptPatience));
    EXPECT_FALSE(toolbarLabels(screen).contains("Mark solved"));

    auto* four = qobject_cast<PressScale*>(shownNamed(screen, "4 out of 5"));
    ASSERT_NE(four, nullptr);
    four->activate();
    ASSERT_TRUE(answered("POST", "/v1/support/tickets/tk-704/rate", 1));
    // The number in the accessible name is the score that gets sent: "4 out of 5" posts 4.
    EXPECT_EQ(bodyOf(requestsOf("POST", "/v1/support/tickets/tk-704/rate"), 0).value("score").toInt(), 4);
    auto* two = qobject_cast<PressScale*>(accessibleNamed(screen, "2 out of 5"));
    ASSERT_NE(two, nullptr);
    EXPECT_FALSE(two->isActive());   // a choice is final
    EXPECT_TRUE(toastSays("Thanks for rating. The team reads every one"));
}

// Both refusals have status 409 and the same message, so only the code decides: already_rated
// removes the row, while another failure makes it usable again.
TEST_F(SupportThreadTest, RatingRefusalsAskAgainOrTakeTheRowAway) {
    struct Case {
        const char* code;
        bool rowStays;
    };
    for (const Case c : {Case{"server_error", true}, Case{"already_rated", false}}) {
        SCOPED_TRACE(c.code);
        standin().script("POST", "/v1/support/tickets/tk-705/rate", QJsonArray{refusedWith(409, c.code, "No rating now")});
        auto* screen = openThread("tk-705");
        ASSERT_TRUE(readied(screen));
        auto* three = qobject_cast<PressScale*>(shownNamed(screen, "3 out of 5"));
        ASSERT_NE(three, nullptr);
        three->activate();
        ASSERT_TRUE(toastSays("No rating now"));
        drainEvents();
        auto* again = qobject_cast<PressScale*>(accessibleNamed(screen, "3 out of 5"));
        // One expression covers both outcomes: a row that is gone and a row that is there but
        // inactive both count as not staying.
        EXPECT_EQ(again != nullptr && again->isActive(), c.rowStays);
        navigator->pop();
        drainEvents();
    }
}

// All five refusals share status 409, and the code picks the footer. ticket_solved leads to the
// notice that can be reopened; ticket_closed and reopen_window lead to the closed one;
// server_error on a reopen leaves the solved notice as it was.
TEST_F(SupportThreadTest, RefusedRepliesAndReopensTurnTheFooter) {
    struct Case {
        const char* ticket;
        const char* method;
        const char* path;
        const char* code;
        const char* notice;
    };
    const Case cases[] = {
        {"tk-704", "POST", "/v1/support/tickets/tk-704/messages", "ticket_solved", "solvedNotice"},
        {"tk-704", "POST", "/v1/support/tickets/tk-704/messages", "ticket_closed", "closedNotice"},
        {"tk-702", "POST", "/v1/support/tickets/tk-702/reopen", "reopen_window", "closedNotice"},
        {"tk-702", "POST", "/v1/support/tickets/tk-702/reopen", "ticket_closed", "closedNotice"},
        {"tk-702", "POST", "/v1/support/tickets/tk-702/reopen", "server_error", "solvedNotice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        standin().script(c.method, c.path, QJsonArray{refusedWith(409, c.code, "Not any more")});
        auto* screen = openThread(c.ticket);
        ASSERT_TRUE(readied(screen));
        // An editor exists for tk-704 and not for the solved tk-702, so this chooses between
        // sending a reply and pressing "Reopen".
        if (QPlainTextEdit* editor = editorOf(screen)) {
            editor->setFocus();
            QTest::keyClicks(editor, "still there?");
            pressEnter(editor);
        } else {
            auto* reopen = qobject_cast<PressScale*>(shownNamed(screen, "Reopen"));
            ASSERT_NE(reopen, nullptr);
            reopen->activate();
        }
        // The refusal's message must appear inside the expected notice, not just somewhere on the
        // screen.
        EXPECT_TRUE(waitUntil([&] { return showsText(visibleNamed(screen, c.notice), "Not any more"); }, test::promptPatience));
        EXPECT_EQ(visibleNamed(screen, "composer"), nullptr);
        navigator->pop();
        drainEvents();
    }
}

TEST_F(SupportThreadTest, TheDraftOutlivesARefusedReplyAndComesBackOnReopen) {
    standin().script("POST", "/v1/support/tickets/tk-704/messages", QJsonArray{refusedWith(409, "ticket_solved", "Solved already")});
    auto* screen = openThread("tk-704");
    ASSERT_TRUE(readied(screen));
    QPlainTextEdit* editor = editorOf(screen);
    editor->setFocus();
    QTest::keyClicks(editor, "keep this");
    pressEnter(editor);
    ASSERT_TRUE(waitUntil([&] { return showsText(visibleNamed(screen, "solvedNotice"), "Solved already"); }, test::promptPatience));
    QWidget* reopenButton = shownNamed(screen, "Reopen");
    ASSERT_NE(reopenButton, nullptr);

    // A refresh that brings the same state keeps the notice's button: a rebuild would take its focus.
    const int before = requestsOf("GET", "/v1/support/tickets/tk-704").size();
    // The scripted refusal said "solved" while the service still had the ticket open. Without this
    // the refresh would bring a different state, and the check for an unchanged notice would test
    // nothing.
    run(state.support().solveSupportTicket("tk-704"));   // as the service has it now
    clock.advance(SupportThreadScreen::refreshEvery);
    ASSERT_TRUE(waitUntil([&] { return requestsOf("GET", "/v1/support/tickets/tk-704").size() > before; }, test::promptPatience));
    drainEvents();
    // Compares the widget itself: an equal button built anew would look the same but would have
    // lost the keyboard focus.
    EXPECT_EQ(shownNamed(screen, "Reopen"), reopenButton);

    qobject_cast<PressScale*>(reopenButton)->activate();
    ASSERT_TRUE(waitUntil([&] { return visibleNamed(screen, "composer") != nullptr; }, test::promptPatience));
    // The same editor object comes back: the composer was only hidden, and that is how the draft
    // survives.
    EXPECT_EQ(editorOf(screen), editor);
    EXPECT_EQ(editor->toPlainText(), "keep this");
}

// 960 is the first width with the side panel and 959 the last without it. Below the limit the
// toolbar offers "Details" instead, and the rating moves to the end of the transcript.
TEST_F(SupportThreadTest, TheSidePanelNeedsNineHundredSixty) {
    for (const auto& [width, details] : {std::pair{960, false}, std::pair{959, true}}) {
        SCOPED_TRACE(width);
        auto* screen = openThread("tk-705", width);
        // The screen itself is resized besides the window, so that it has exactly the width under
        // test.
        screen->resize(width, 700);
        ASSERT_TRUE(readied(screen));
        drainEvents();
        EXPECT_EQ(toolbarLabels(screen).contains("Details"), details);
        auto* transcript = screen->findChild<SupportTranscript*>();
        EXPECT_EQ(transcript->trailing() != nullptr, details);   // the rating ends the transcript
        EXPECT_EQ(screen->findChild<QWidget*>("supportSidePanel")->isVisible(), !details);
        navigator->pop();
        drainEvents();
    }
}

TEST_F(SupportThreadTest, TheTranscriptGroupsHidesSystemNotesAndShowsAttachments) {
    ScopedTimeZone zone(ScopedTimeZone::utc);
    // Noon on March 10, 2025 fixes the labels: March 9 becomes "Yesterday", 11:00 the same day
    // "Today", and the message from 2024 shows its year.
    clock.setNow(local(2025, 3, 10, 12, 0));
    // Uses the transcript alone, with messages set by hand, so no load or refresh interferes.
    auto* transcript = new SupportTranscript("tk-x", SupportThreadScreen::contentWidth);
    navigator->push(transcript);
    SupportMessage pdf = message("f", SupportAuthor::admin, local(2025, 3, 10, 11, 0), "");
    pdf.attachment = SupportAttachment{.id = "p", .contentType = "application/pdf", .sizeBytes = 0, .fileName = "report.pdf",
                                       .url = std::nullopt, .bytes = std::nullopt};
    SupportMessage notes = message("n", SupportAuthor::admin, std::nullopt, "notes.markdown");
    notes.attachment = SupportAttachment{.id = "q", .contentType = "text/markdown", .sizeBytes = 12, .fileName = "notes.markdown",
                                         .url = std::nullopt, .bytes = std::nullopt};
    transcript->setMessages({
        message("1", SupportAuthor::admin, local(2024, 3, 7, 9, 0)),
        message("2", SupportAuthor::admin, local(2025, 3, 9, 10, 0)),
        message("s", SupportAuthor::system, local(2025, 3, 9, 10, 4), "Region: US"),
        message("3", SupportAuthor::admin, local(2025, 3, 9, 10, 9)),
        message("u", SupportAuthor::user, std::nullopt, "untimed"),
        pdf,
        notes,
    });
    drainEvents();
    QStringList separators;
    for (StyledText* text : transcript->findChildren<StyledText*>("daySeparator")) separators << text->text();
    // Three separators for seven messages: the two untimed ones and the hidden system note add
    // none.
    EXPECT_EQ(separators, QStringList({"Mar 7, 2024", "Yesterday", "Today"}));
    // Four headers are expected, from 1, 2, the PDF and the notes. The user's message ends the run
    // before the PDF, and the untimed notes cannot join the PDF's run.
    int headers = 0;
    for (StyledText* text : transcript->findChildren<StyledText*>())
        if (text->text() == "Orvane Cloud Support" && text->isVisibleTo(transcript)) ++headers;
    EXPECT_EQ(headers, 4);   // 2 and 3 are one run; the system note splits nothing
    EXPECT_FALSE(showsText(transcript, "Region: US"));
    QStringList badges;
    for (FileBadge* badge : transcript->findChildren<FileBadge*>()) badges << badge->label();
    EXPECT_EQ(badges, QStringList({"PDF", ""}));   // "markdown" is too long to show: the document icon
    EXPECT_NE(accessibleNamed(transcript, "Download report.pdf"), nullptr);
}

// A refresh lists the messages without the bytes of their pictures, so the bytes held already must
// be carried over; otherwise each refresh would download them again.
TEST_F(SupportThreadTest, PicturesAreFetchedOnceAcrossRefreshes) {
    auto* screen = openThread("tk-703");
    ASSERT_TRUE(readied(screen));
    ASSERT_TRUE(waitUntil([&] { return accessibleNamed(screen, "Open the picture") != nullptr; }, test::promptPatience));
    // The total for both pictures is noted before the refresh and must be unchanged after it.
    const int fetched = requestsOf("GET", threadOf703 + "/attachments/att-2").size() +
                        requestsOf("GET", threadOf703 + "/attachments/att-9").size();
    clock.advance(SupportThreadScreen::refreshEvery);
    ASSERT_TRUE(waitUntil([&] { return threadRequests() >= 2; }, test::promptPatience));
    drainEvents();
    EXPECT_EQ(requestsOf("GET", threadOf703 + "/attachments/att-2").size() +
                  requestsOf("GET", threadOf703 + "/attachments/att-9").size(),
              fetched);   // bytes travel with the messages across refreshes
}

TEST_F(SupportThreadTest, APictureWithoutTextGoesWithAnEmptyBodyAndKeepsItsBytes) {
    QTemporaryDir dir;
    // A real file on disk, because the picker reads whatever path the scripted dialog returns.
    QFile file(dir.filePath("shot.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(redPng());
    file.close();
    ScriptedDialogs dialogs(file.fileName(), QString());
    auto* screen = openThread("tk-704");
    ASSERT_TRUE(readied(screen));
    auto* attach = qobject_cast<PressScale*>(shownNamed(screen, "Attach"));
    ASSERT_NE(attach, nullptr);
    attach->activate();
    AppMenuRow* photo = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        auto* menu = qobject_cast<AppMenuRoute*>(ModalRoute::topOf(navigator));
        // The menu opens with an animation, so the row is taken only once the route has stopped
        // moving. Returning the found row through `photo` saves a second search.
        if (menu && !menu->isTransitioning())
            for (AppMenuRow* row : menu->findChildren<AppMenuRow*>())
                if (row->entry().label == "Photo") photo = row;
        return photo != nullptr;
    }, test::promptPatience));
    photo->activate();
    // Choosing and reading the file takes several turns of the event loop; pressing Enter earlier
    // would find nothing to send.
    ASSERT_TRUE(waitUntil([&] { return screen->findChild<AttachmentPicker*>()->hasAttachment(); }, test::promptPatience));
    QPlainTextEdit* editor = editorOf(screen);
    editor->setFocus();
    pressEnter(editor);
    const QString posted = "/v1/support/tickets/tk-704/messages";
    ASSERT_TRUE(answered("POST", posted, 1));
    // The reply joins the messages only after the service has answered, which is later than the
    // arrival of the request.
    ASSERT_TRUE(waitUntil([&] { return screen->messages().last().attachment.has_value(); }, test::promptPatience));
    EXPECT_EQ(screen->messages().last().body, "");
    EXPECT_FALSE(screen->findChild<AttachmentPicker*>()->isVisible());   // the sent choice is dropped
    const QString sentId = screen->messages().last().id;

    clock.advance(SupportThreadScreen::refreshEvery);   // the service lists it now
    ASSERT_TRUE(waitUntil([&] { return requestsOf("GET", "/v1/support/tickets/tk-704").size() >= 2; }, test::promptPatience));
    drainEvents();
    // The refresh now lists the reply that was added locally. The ids must match for the merge to
    // treat the two as one message.
    EXPECT_EQ(screen->messages().last().id, sentId);
    // The bytes come from the chosen file and survive the merge, so the sender's own picture is
    // not downloaded.
    EXPECT_TRUE(screen->messages().last().attachment->bytes.has_value());
    EXPECT_TRUE(standin().sent({}, "/v1/support/tickets/*/attachments/*").isEmpty());   // nothing fetched again
}

TEST_F(SupportThreadTest, PictureFailuresOfferARetryAndEmptyAnswersSayPhotoAttached) {
    const QString path = "/v1/support/tickets/tk-703/attachments/att-x";
    // Two answers in order: a refusal, then a success with an empty body.
    standin().script("GET", path, QJsonArray{refusedWith(500, "server_error"), QJsonObject{{"raw", ""}}});
    auto* transcript = new SupportTranscript("tk-703", SupportThreadScreen::contentWidth);
    navigator->push(transcript);
    SupportMessage picture = message("p", SupportAuthor::admin, std::nullopt, "");
    picture.attachment = SupportAttachment{.id = "att-x", .contentType = "image/png", .sizeBytes = 10, .fileName = "x.png",
                                           .url = path, .bytes = std::nullopt};
    transcript->setMessages({picture});
    QWidget* retry = nullptr;
    // The assignment inside the condition keeps the button that was found for the press below.
    ASSERT_TRUE(waitUntil([&] { return (retry = accessibleNamed(transcript, "Load the picture again")) != nullptr; },
                          test::promptPatience));
    qobject_cast<PressScale*>(retry)->activate();
    // An empty answer cannot be drawn as a picture, so words take its place instead of another
    // offer to retry.
    ASSERT_TRUE(waitUntil([&] { return accessibleNamed(transcript, "Photo attached") != nullptr; }, test::promptPatience));
    // One failed fetch and one retry by hand: nothing is asked again unprompted.
    EXPECT_EQ(requestsOf("GET", path).size(), 2);
}

TEST_F(SupportThreadTest, AFileIsSavedUnderAPlainNameAndTheToastKeepsTheShownOne) {
    QTemporaryDir dir;
    ScriptedDialogs dialogs(QString(), dir.filePath("saved.pdf"));
    auto* transcript = new SupportTranscript("tk-703", SupportThreadScreen::contentWidth);
    navigator->push(transcript);
    SupportMessage file = message("f", SupportAuthor::admin, std::nullopt, "");
    // The file name carries parent folders and a drive letter. The bytes are already there, so
    // nothing has to be fetched before saving.
    file.attachment = SupportAttachment{.id = "f1", .contentType = "application/pdf", .sizeBytes = 4,
                                        .fileName = "..\\..\\C:evil.pdf", .url = std::nullopt, .bytes = QByteArray("%PDF")};
    transcript->setMessages({file});
    drainEvents();
    auto* row = qobject_cast<PressScale*>(shownNamed(transcript, "Download ..\\..\\C:evil.pdf"));
    ASSERT_NE(row, nullptr);
    row->activate();
    ASSERT_TRUE(toastSays("..\\..\\C:evil.pdf saved"));
    // Only the name proposed to the dialog is reduced; the row and the toast show the name as it
    // was sent.
    EXPECT_EQ(dialogs.proposed, QStringList{"evil.pdf"});
    QFile saved(dir.filePath("saved.pdf"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("%PDF"));
}

TEST(SupportTranscriptRules, ProposesAPlainFileNameAnyFileSystemTakes) {
    // The rules behind the table: only the part after the last slash, backslash or drive prefix is
    // kept; forbidden characters become underscores, one each; leading dots and trailing dots and
    // blanks go; a reserved device name gets an underscore in front. The device name is compared
    // in any case and up to the first dot, so "Com1.tar.gz" is caught but "console.txt" is not. If
    // nothing is left, the name is "attachment".
    const std::pair<const char*, const char*> cases[] = {
        {"report.pdf", "report.pdf"},
        {"a/b/c.txt", "c.txt"},
        {"..\\..\\C:evil.pdf", "evil.pdf"},
        {"C:notes.txt", "notes.txt"},
        {"..", "attachment"},
        {"", "attachment"},
        {"  ", "attachment"},
        {"tab\there.txt", "tab_here.txt"},
        {"what?*<>|\"now\".txt", "what______now_.txt"},
        {"time 10:30.txt", "time 10_30.txt"},
        {"trailing. . ", "trailing"},
        {".hidden", "hidden"},
        {"NUL", "_NUL"},
        {"nul.pdf", "_nul.pdf"},
        {"Com1.tar.gz", "_Com1.tar.gz"},
        {"console.txt", "console.txt"},
        {"LPT9", "_LPT9"},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SupportTranscript::plainFileName(QString::fromUtf8(name)), QString::fromUtf8(expected));
    }
    // A right-to-left override would show "exe.pdf" for "pdf.exe".
    EXPECT_EQ(SupportTranscript::plainFileName(QStringLiteral("photo\u202Egpj.exe")), QStringLiteral("photo_gpj.exe"));
}

TEST_F(SupportThreadTest, SmallPicturesKeepTheirSizeAndLargeOnesShrinkToFit) {
    struct Case {
        QSize image;
        QSize shown;
    };
    // The picture is scaled down to fit 280 by 180, and its frame is at least 96 by 72. 1000x500
    // shrinks by 0.28 to 280x140. 300x900 shrinks by 0.2 to 60x180, and the frame is then widened
    // to 96. 150x100 fits as it is, and 40x20 is not enlarged but gets the smallest frame.
    for (const Case c : {Case{{40, 20}, {96, 72}}, Case{{150, 100}, {150, 100}}, Case{{1000, 500}, {280, 140}},
                         Case{{300, 900}, {96, 180}}}) {
        SCOPED_TRACE(c.image.width());
        const QByteArray bytes = flatPicture(c.image.width(), c.image.height(), Qt::blue);
        auto* transcript = new SupportTranscript("tk-x", SupportThreadScreen::contentWidth);
        navigator->push(transcript);
        SupportMessage picture = message("p", SupportAuthor::user, std::nullopt, "");
        picture.attachment = SupportAttachment{.id = "a", .contentType = "image/png", .sizeBytes = int(bytes.size()),
                                               .fileName = "p.png", .url = std::nullopt, .bytes = bytes};
        transcript->setMessages({picture});
        drainEvents();
        auto* shown = qobject_cast<PressScale*>(transcript->findChild<QWidget*>("supportPicture"));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->sizeHint(), c.shown);
        navigator->pop();
        drainEvents();
    }
}

TEST_F(SupportThreadTest, ZoomStaysWithinItsLimitsAndADoubleTapReturnsToFit) {
    detach(showPhoto(page, QImage::fromData(redPng())), "test");
    PhotoView* view = nullptr;
    // Waits for the opening animation to end, since input sent during it could meet a view that is
    // still moving.
    ASSERT_TRUE(waitUntil([&] { return (view = qobject_cast<PhotoView*>(ModalRoute::topOf(navigator))) && !view->isTransitioning(); },
                          test::promptPatience));
    QWidget* canvas = view->findChild<QWidget*>("photoCanvas");
    const QPointF at(300, 250);
    auto wheel = [&](int delta) {
        // The Ctrl modifier is part of the event: this is the zooming turn of the wheel. `at` is
        // passed as the position so that the zoom is centred there.
        QWheelEvent event(at, canvas->mapToGlobal(at), {}, QPoint(0, delta), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(canvas, &event);
    };
    // A wheel step is 120, so this is 20 steps at once, enough to run into the upper limit. The
    // turn below is twice as long, to reach the lower limit from there.
    wheel(2400);
    EXPECT_DOUBLE_EQ(view->transform().m11(), PhotoView::maxScale);
    wheel(-4800);
    EXPECT_DOUBLE_EQ(view->transform().m11(), PhotoView::minScale);
    // The gesture's value is a relative change: 1.0 doubles the scale. Starting from minScale that
    // gives 1.6, so this number depends on minScale being 0.8.
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at, canvas->mapToGlobal(at),
                              1.0, QPointF());
    QCoreApplication::sendEvent(canvas, &pinch);
    EXPECT_DOUBLE_EQ(view->transform().m11(), 1.6);
    QTest::mouseDClick(canvas, Qt::LeftButton, {}, at.toPoint());
    ASSERT_TRUE(waitUntil([&] { return view->transform().isIdentity(); }, test::promptPatience));

    // A drag keeps the picture's middle in the view.
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(10, 10));
    // The first short move gets the drag going; the second goes far beyond the canvas to run into
    // the limit.
    QTest::mouseMove(canvas, QPoint(30, 30));
    QTest::mouseMove(canvas, QPoint(5000, 5000));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(5000, 5000));
    // The picture may move until its middle reaches the edge of the canvas. The extra pixel at the
    // right and bottom allows for a middle that lies exactly on that edge.
    EXPECT_TRUE(QRectF(canvas->rect()).adjusted(0, 0, 1, 1).contains(view->transform().map(view->pictureRect().center())));

    detach(showPhoto(page, QImage()), "test");
    PhotoView* broken = nullptr;
    // The first view is still open, so the wait asks for a different one on top. A null image
    // opens a view too, but one that reports nothing decoded.
    ASSERT_TRUE(waitUntil([&] { return (broken = qobject_cast<PhotoView*>(ModalRoute::topOf(navigator))) && broken != view; },
                          test::promptPatience));
    EXPECT_FALSE(broken->decoded());
}

TEST_F(SupportThreadTest, DoubleTapZoomsAboutThePointAndBack) {
    const QByteArray png = redPng();
    detach(showPhoto(page, QImage::fromData(png)), "test");
    PhotoView* view = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (view = qobject_cast<PhotoView*>(ModalRoute::topOf(navigator))) && !view->isTransitioning(); },
                          test::promptPatience));
    QWidget* canvas = view->findChild<QWidget*>("photoCanvas");
    ASSERT_NE(canvas, nullptr);
    const QPoint at(300, 250);
    QTest::mouseDClick(canvas, Qt::LeftButton, {}, at);
    ASSERT_TRUE(waitUntil([&] { return qFuzzyCompare(view->transform().m11(), 2.0); }, test::promptPatience));
    // The tapped point must stay under the finger: at scale 2 the shift is -300 and -250, so x = 2
    // * 300 - 300 = 300 again.
    EXPECT_EQ(view->transform().map(QPointF(at)), QPointF(at));
    QTest::mouseDClick(canvas, Qt::LeftButton, {}, at);
    ASSERT_TRUE(waitUntil([&] { return view->transform().isIdentity(); }, test::promptPatience));
    // A single tap closes the view once the double-click interval has passed. Letting it pass here
    // shows that the double taps left no such closing pending.
    clock.advance(std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval()));
    EXPECT_FALSE(view->isClosing());   // double taps never close

    QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
    EXPECT_FALSE(view->isClosing());   // a second tap may still follow
    // Now no second tap can follow, so the single tap takes effect.
    clock.advance(std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval()));
    EXPECT_TRUE(view->isClosing());
}

TEST_F(SupportThreadTest, DetailsNameThePhoneOrSayItIsGone) {
    SupportTicket ticket{.id = "t", .number = "#9", .subject = "s", .status = SupportStatus::open,
                         .category = SupportCategory::device, .deviceId = "ph-1003", .invoiceId = std::nullopt,
                         .createdAt = std::nullopt, .updatedAt = std::nullopt, .unread = false, .csatScore = std::nullopt};
    // The notes name a model and a region; the ticket names a phone that is on the account.
    auto* onAccount = new SupportDetails(ticket, "DEVICE: Model X\nREGION: US", page, false);
    navigator->push(onAccount);
    drainEvents();
    SettingsRow* device = rowShowing(onAccount, "Gaming rig");
    ASSERT_NE(device, nullptr);
    // The phone's name and the model from the notes share one row, so the DEVICE fact does not
    // appear a second time by itself.
    EXPECT_EQ(rowShowing(onAccount, "Model X"), device);
    EXPECT_NE(rowShowing(onAccount, "REGION"), nullptr);   // keys shown as written
    EXPECT_EQ(rowShowing(onAccount, "REGION"), rowShowing(onAccount, "US"));
    EXPECT_TRUE(showsText(onAccount, "Subscription"));
    EXPECT_TRUE(showsText(onAccount, "Sent with your first message, so support does not have to ask."));

    // An id that is not among the loaded phones: the row shows the bare id and cannot be pressed,
    // as there is no phone to open. The subscription part goes with it.
    ticket.deviceId = "ph-gone";
    ticket.invoiceId = "inv-1";
    auto* gone = new SupportDetails(ticket, QString(), page, false);
    navigator->push(gone);
    drainEvents();
    SettingsRow* row = rowShowing(gone, "No longer on this account");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(rowShowing(gone, "ph-gone"), row);
    EXPECT_FALSE(row->isInteractive());
    EXPECT_FALSE(showsText(gone, "Subscription"));
    EXPECT_NE(rowShowing(gone, "Bill"), nullptr);
    // Without notes there are no facts, so the sentence explaining where they came from must be
    // absent too.
    EXPECT_FALSE(showsText(gone, "Sent with your first message, so support does not have to ask."));
}

TEST_F(SupportThreadTest, DetailsFollowANewReadingInTheRowsTheyHave) {
    SupportTicket ticket{.id = "t", .number = "#9", .subject = "s", .status = SupportStatus::open,
                         .category = SupportCategory::device, .deviceId = "ph-1003", .invoiceId = std::nullopt,
                         .createdAt = std::nullopt, .updatedAt = std::nullopt, .unread = false, .csatScore = std::nullopt};
    auto* details = new SupportDetails(ticket, "DEVICE: Model X\nREGION: US", page, false);
    navigator->push(details);
    drainEvents();
    // These pointers are kept to prove below that a new reading changes the texts inside the rows
    // and does not replace them.
    SettingsRow* device = rowShowing(details, "Model X");
    SettingsRow* region = rowShowing(details, "US");
    ASSERT_NE(device, nullptr);
    ASSERT_NE(region, nullptr);

    // The same rows with other words: changed where they stand.
    details->present(ticket, "DEVICE: Model Y\nREGION: EU");
    drainEvents();
    EXPECT_EQ(rowShowing(details, "Model Y"), device);
    EXPECT_EQ(rowShowing(details, "EU"), region);
    EXPECT_EQ(rowShowing(details, "Model X"), nullptr);
    // The phone is still on the account, so the updated row must remain pressable.
    EXPECT_TRUE(device->isInteractive());

    // A fact of another kind makes the rows again.
    details->present(ticket, "DEVICE: Model Y\nPLATFORM: Windows");
    drainEvents();
    // REGION has given way to PLATFORM, so the rows are made anew. The pointers from before may be
    // gone, and everything is looked up again by its text.
    EXPECT_NE(rowShowing(details, "Model Y"), nullptr);
    EXPECT_NE(rowShowing(details, "Windows"), nullptr);
    EXPECT_EQ(rowShowing(details, "EU"), nullptr);
}

TEST_F(SupportThreadTest, WithoutAShellTheConversationIsAPageAndInTheDialogItIsPushedThere) {
    // Opened from a plain page without a settings dialog around it, so the conversation lands on
    // the navigator that holds the page.
    detach(openSupportThread(page, "tk-703"), "test");
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<SupportThreadScreen*>(navigator->top()) != nullptr; }, test::promptPatience));

    auto* host = new SettingsHost;
    auto* settingsPage = new QWidget;
    // The host gets a navigator of its own, as the settings dialog has, and the conversation
    // opened from its page must go there.
    auto* stack = new Navigator(settingsPage, host);
    auto* column = new QVBoxLayout(host);
    column->addWidget(stack);
    navigator->push(host);
    drainEvents();
    detach(openSupportThread(settingsPage, "tk-704"), "test");
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<SupportThreadScreen*>(stack->top()) != nullptr; }, test::promptPatience));
    EXPECT_EQ(qobject_cast<SupportThreadScreen*>(stack->top())->ticketId(), "tk-704");
    // The outer navigator still shows the host, so the conversation was not pushed over the
    // dialog. The id checked above also tells it from tk-703, which lies underneath.
    EXPECT_EQ(navigator->top(), host);
}

}  // namespace
