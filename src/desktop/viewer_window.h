#pragma once

#include "models/preference_choices.h"

#include <QFuture>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppState;
class ExitHold;
template <typename T>
class SharedCompletion;
class ViewerLink;
class ViewerWindowContent;

// The root view of a phone-window process. It boots from what the main window hands over the
// link (waiting at most handoffWait), builds its own client and state over the borrowed token,
// and shows the phone or says why it cannot. Its roads out (the close action and the window's
// own close; end of input, quicker) let the stream session's close leave before the process ends.
class ViewerWindow : public QWidget {
    Q_OBJECT
public:
    using Exit = std::function<void(int code)>;

    static constexpr std::chrono::seconds handoffWait{15};
    static constexpr std::chrono::milliseconds exitHoldLimit{1500};
    // An ended input (the main window gone) ends the process within this, its last screen kept
    // and its session's close sent on the way. The keep gets at most endedInputKeepLimit of it:
    // the rest is the close's, however long the keep would take.
    static constexpr std::chrono::milliseconds endedInputLimit{400};
    static constexpr std::chrono::milliseconds endedInputKeepLimit{250};
    // Stream pipelines still running at the exit get this long to reach NULL.
    static constexpr std::chrono::milliseconds pipelineStopLimit{3000};
    static constexpr QSize windowSize{456, 892};
    static constexpr QSize minimumWindowSize{300, 460};
    static inline const QString failedReason = QStringLiteral("could not reach your account");
    static inline const QString failedText = QStringLiteral("Could not reach your account.");
    static inline const QString goneReason = QStringLiteral("it is not on this account any more");
    static inline const QString goneText = QStringLiteral("That phone is not on this account any more.");
    // The boot log's last line of a window that ended on its ended input begins with this; then
    // ": " and its steps in order, each with the time it was given ("closed the session (given
    // 150 ms)"), joined by ", ".
    static inline const QString endedAtOnceText = QStringLiteral("input ended; ended at once");

    // `exit` ends the process (QCoreApplication::exit unless given). A process whose stream
    // pipelines do not stop in time ends at once, without its static teardown, unless `exit`
    // is given, which is then told instead. Whichever road gets there first, the end is told once.
    explicit ViewerWindow(std::unique_ptr<ViewerLink> link, Exit exit = {}, QWidget* parent = nullptr);
    ~ViewerWindow() override;

    ViewerLink& link() const { return *link_; }
    // Begins the boot (not awaited) and follows the main window's theme, on the waiting page.
    void start();
    // Drops the waiting page until start() builds it anew: a spare waits hidden, for hours
    // maybe, and the page's loader would run its timers and its wave all that while.
    void setAside();
    // The road out: the link goes quiet, the content and the state are disposed, held requests
    // get up to exitHoldLimit, every stream pipeline of the process up to pipelineStopLimit to
    // reach NULL, then the process exits with 0. Once only.
    void close();
    // The same road when the user closes the window: the page may first keep what it shows.
    void closeByUser();
    // The main window is gone: the page keeps what it shows (for at most endedInputKeepLimit),
    // the state is disposed and the held requests sent, all within endedInputLimit, and the
    // process ends at once with 0, without waiting for its stream pipelines. It takes over
    // from a road out already under way.
    void inputEnded();

    AppState* state() const { return state_.get(); }
    ThemeChoice themeChoice() const { return themeChoice_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> boot();
    QCoro::Task<> leave(bool pageFirst);
    QCoro::Task<> leaveAtOnce();
    QFuture<void> pageKept();
    void quieten();
    void applyTheme(ThemeChoice choice);
    void watchWindow();

    std::unique_ptr<ViewerLink> link_;
    Exit exit_;
    Exit endAtOnce_;
    std::unique_ptr<ExitHold> exitHold_;
    std::unique_ptr<AppState> state_;
    ViewerWindowContent* content_;
    QPointer<QWidget> watchedWindow_;
    QList<QMetaObject::Connection> subscriptions_;
    std::shared_ptr<SharedCompletion<void>> pageKept_;   // once a road out asked the page
    ThemeChoice themeChoice_ = ThemeChoice::dark;
    bool closing_ = false;
    bool inputEnded_ = false;
    bool quietened_ = false;
};

// The entry of a phone-window process ("--viewer"), with every argument of the program: its
// root view, for the program's window to show.
QWidget* runViewerWindow(const QStringList& arguments);

// A spare phone-window process ("--viewer --spare"), started before anybody asks for a phone.
bool isSpareViewerProcess(const QStringList& arguments);
// Its entry: it loads what every phone window needs, then waits for its handoff as long as it
// takes, the title coming with it; its root view only then, so that nothing shows before. An
// input that ends before the handoff ends the process at once.
QCoro::Task<QWidget*> runSpareViewerWindow();
