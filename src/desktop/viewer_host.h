#pragma once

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
// arguments put before "--viewer --title <name>" (a test's stand-in child takes its script there).
struct ViewerLaunch {
    QString program;
    QStringList leadingArguments;
};

// The main window's side of the phone windows: one further process of the same program per
// phone opened in a window of its own, handed the phone and a borrowed access token over its
// standard input, watched until it shows a picture, answered when it needs a fresh token, and
// closed when it fails or the session ends. Listeners hear of every registration, readiness
// and removal through changed().
class ViewerHost : public QObject {
    Q_OBJECT
public:
    using FailureCallback = std::function<void(const QString& phoneId, const QString& reason)>;

    // The start watchdog's limits: before the child spoke, and once it has.
    static constexpr std::chrono::seconds silentLimit{45};
    static constexpr std::chrono::seconds spokenLimit{150};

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
    static void write(QProcess* process, const QByteArray& line);
    static void terminate(QProcess* process);

    QPointer<RozorOdiveApi> api_;
    std::optional<bool> supported_;
    ViewerLaunch launch_;
    std::vector<std::unique_ptr<Child>> children_;   // in order of opening
    QStringList starting_;                           // phones whose process is being started
    std::optional<QString> theme_;
    bool disposed_ = false;
};
