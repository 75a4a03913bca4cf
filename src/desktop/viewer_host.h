#pragma once

#include "desktop/link_line.h"

#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ClockTimer;
class QProcess;
class RozorOdiveApi;

// What a phone window is started as: the program's own executable unless given, with
// arguments put before "--viewer --title <name>", or "--viewer --spare" for a spare (a test's
// stand-in child takes its script there).
struct ViewerLaunch {
    QString program;
    QStringList leadingArguments;
};

// The main window's side of the phone windows: one further process of the same program per
// phone opened in a window of its own, handed the phone and a borrowed access token over its
// standard input, watched until it shows a picture, answered when it needs a fresh token, and
// closed when it fails or the session ends. Listeners hear of every registration, readiness
// and removal through changed().
//
// Loading a phone window's process (the toolkit, the fonts, the media stack) takes a third of a
// second before it can take its phone. Once the main window has settled, the host keeps one
// spare process loaded and waiting, hidden, for its handoff: the next open hands it the phone,
// the title coming with the handoff, and a new spare follows once that window is up. Only an
// install that has opened a phone window before keeps one (a stored flag the first open sets),
// so whoever never opens one pays nothing. The spare ends on sign-out and with the host (and
// by itself when the main window's end of its input closes); one that ends by itself is
// started once more at most before the next open.
class ViewerHost : public QObject {
    Q_OBJECT
public:
    using FailureCallback = std::function<void(const QString& phoneId, const QString& reason)>;

    // The start watchdog's limits: before the child spoke, and once it has.
    static constexpr std::chrono::seconds silentLimit{45};
    static constexpr std::chrono::seconds spokenLimit{150};
    // A spare starts this long after the main window settled, or after a window came up: the
    // work at hand goes first.
    static constexpr std::chrono::seconds spareDelay{3};

    // `supported` is false where phone windows cannot be opened (such as under a test harness
    // that shows no windows): open() then answers false. None follows setWindowsSupported, read
    // whenever it is asked.
    ViewerHost(RozorOdiveApi& api, std::optional<bool> supported, ViewerLaunch launch = {}, QObject* parent = nullptr);
    ~ViewerHost() override;

    // The host of this process, made on first use over RozorOdiveApi::instance() at that
    // moment (start-up has put the main window's client in place by then), supported while
    // start-up says so through setWindowsSupported (whenever that comes).
    static ViewerHost& instance();
    static void setWindowsSupported(bool supported);

    bool supported() const;

    // Opens a window for the phone, or focuses its window when it has one (starting or ready).
    // True when a window exists or was started.
    QCoro::Task<bool> open(QString phoneId, QString title);
    bool isReady(const QString& phoneId) const;
    // The phones with a registered window, in the order they were opened.
    QStringList openDeviceIds() const;
    // Remembered for later "open" messages, and sent to every registered window.
    void broadcastTheme(const QString& theme);
    // Ends every phone window and forgets it; the main window stays.
    void closeAll();
    // Ends every phone window and releases everything; the host opens nothing afterwards.
    void dispose();

    // The main window has settled (signed in, its first load done): from now on a spare is kept
    // when this install has opened a phone window before, until closeAll. Asking again changes
    // nothing.
    QCoro::Task<> keepSpare();
    // The stored flag the first open sets.
    static inline const QString openedBeforeKey = QStringLiteral("phone_window_opened");

    // Set by the shell: a window failed or never showed a picture.
    FailureCallback onFailure;

    // Qt reads no engine-switch variables (its options come as arguments, and a phone window
    // takes none), so the environment passes on whole: display, platform plugin, home and the
    // XDG folders included.
    static QProcessEnvironment childEnvironment(const QProcessEnvironment& environment);

signals:
    void changed();

private:
    struct Child;
    struct Spare;

    Child* find(const QString& phoneId) const;
    Child* findProcess(const QProcess* process) const;
    void subscribe(Child& child);
    void heard(QProcess* process, bool standardError);
    void handleLine(Child& child, const QByteArray& line);
    void handleErrorLine(Child& child, const QByteArray& line);
    void arm(Child& child);
    void expired(QProcess* process);
    void failed(Child& child, const QString& reason);
    void exited(QProcess* process, int exitCode);
    QCoro::Task<> answerToken(QPointer<QProcess> process, QString phoneId);
    // Removes the phone's child from the registry without ending its process.
    void forget(const QString& phoneId);
    QString programPath() const;
    QProcess* makeProcess(const QString& phoneId, const QStringList& arguments);
    // A spare after spareDelay, when one is wanted and none runs.
    void scheduleSpare();
    void replenish();
    QCoro::Task<> startSpare();
    void spareHeard(bool standardError);
    void spareSaid(bool standardError, const LinkLine::Read& read);
    // The spare went without being used: started once more at most before the next open.
    void spareLost();
    void endSpare();
    // The running spare, off its watch, for the phone's window; none when no spare runs.
    std::unique_ptr<Child> takeSpare(const QString& phoneId);
    void markOpened();
    static void write(QProcess* process, const QByteArray& line);
    static void terminate(QProcess* process);

    QPointer<RozorOdiveApi> api_;
    std::optional<bool> supported_;
    ViewerLaunch launch_;
    std::vector<std::unique_ptr<Child>> children_;   // in order of opening
    QStringList starting_;                           // phones whose process is being started
    std::optional<QString> theme_;
    bool disposed_ = false;
    std::unique_ptr<Spare> spare_;
    std::unique_ptr<ClockTimer> spareTimer_;
    bool spareWanted_ = false;
    std::optional<bool> openedBefore_;   // read from the store once
    int spareLosses_ = 0;                // spares that went by themselves since the last open
};
