#include "util/app_log.h"

#include "platform/host.h"
#include "platform/local_file.h"
#include "platform/reveal_file.h"
#include "platform/append_file.h"
#include "util/clock.h"
#include "util/detach.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QThread>

#include <exception>

namespace {

const QString logName = QStringLiteral("rozorodive.log");
const QString bootName = QStringLiteral("rozorodive-boot.log");

struct LogState {
    bool started = false;
    QString role;
    QString path;
    std::unique_ptr<QFile> file;
    AppLog::Forward forward;
    QtMessageHandler previous = nullptr;
    std::terminate_handler previousTerminate = nullptr;
    bool terminateInstalled = false;
};

// Never destroyed: Qt may still print from static destructors after main returns.
LogState& state() {
    static auto* value = new LogState;
    return *value;
}

// Qt calls the message handler on whichever thread prints (GStreamer, worker jobs).
QMutex& fileLock() {
    static QMutex lock;
    return lock;
}

// A write or a forward that prints must not re-enter the log.
thread_local bool writing = false;

// `now`: the process is ending, so the text goes out on this thread or never.
void emitText(const QString& role, const QString& text, bool now = false) {
    if (writing) return;
    auto& s = state();
    if (s.forward) {
        // The forward function writes the phone window's link, which belongs to the UI thread.
        auto* app = QCoreApplication::instance();
        if (!now && app && QThread::currentThread() != app->thread()) {
            QMetaObject::invokeMethod(app, [role, text] { emitText(role, text); }, Qt::QueuedConnection);
            return;
        }
        writing = true;
        try {
            s.forward(text);
        } catch (...) {
        }
        writing = false;
        return;
    }
    const QByteArray bytes = AppLog::line(role, text).toUtf8();
    QMutex& lock = fileLock();
    // An ending process must not wait for ever on a thread that may be stuck mid-write.
    if (now) {
        if (!lock.tryLock(200)) return;   // ms
    } else {
        lock.lock();
    }
    writing = true;
    if (s.file && s.file->isOpen()) {
        s.file->write(bytes);
        if (now) s.file->flush();
    }
    writing = false;
    lock.unlock();
}

// The last resort for an exception that escaped everything (a slot, an event handler, a
// thread): C++ gives no stack trace, so the description is all the log can keep. The previous
// handler then ends the process as it would have.
[[noreturn]] void onTerminate() {
    const auto& s = state();
    const std::exception_ptr error = std::current_exception();
    const QString description = error ? describeException(error) : QStringLiteral("terminated without an exception");
    emitText(s.role, QStringLiteral("ERROR ") + description, true);
    if (s.previousTerminate) s.previousTerminate();
    std::abort();
}

void capture(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    auto& s = state();
    const bool isError = type == QtCriticalMsg || type == QtFatalMsg;
    emitText(s.role, isError ? QStringLiteral("ERROR ") + message : message);
    // A phone window's standard output carries its link: nothing else may be printed there.
    if (!s.forward && s.previous) s.previous(type, context, message);
}

QString processId() { return QString::number(QCoreApplication::applicationPid()); }

}  // namespace

QString AppLog::line(const QString& role, const QString& text) {
    return Clock::current().now().toString(Qt::ISODateWithMs) + QStringLiteral(" [") + role + u'/' + processId() +
           QStringLiteral("] ") + text + u'\n';
}

void AppLog::start(const QString& role, Forward forward) {
    auto& s = state();
    if (s.started) return;
    s.started = true;
    s.role = role;
    if (forward) {
        s.forward = std::move(forward);
    } else {
        // With no log to say it in, this goes where messages went before.
        const auto without = [](const QString& why) {
            qWarning().noquote() << QStringLiteral("log: running without a log (%1)").arg(why);
        };
        if (!Host::ensureAppData()) return without(QStringLiteral("no data folder"));
        const QString path = Host::appDataFile(logName);
        // Opening a pipe for appending would wait for a reader for good.
        if (const QString fault = LocalFile::notAFile(path); !fault.isEmpty()) return without(logName + QStringLiteral(": ") + fault);
        const QFileInfo info(path);
        if (info.exists() && info.size() > rotateAbove) {
            const QString older = path + QStringLiteral(".1");
            if ((QFile::exists(older) && !QFile::remove(older)) || !QFile::rename(path, older))
                return without(QStringLiteral("%1 cannot be moved to %1.1").arg(logName));
        }
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return without(logName + QStringLiteral(": ") + file->errorString());
        s.path = path;
        s.file = std::move(file);
    }
    s.previous = qInstallMessageHandler(capture);
    s.previousTerminate = std::set_terminate(onTerminate);
    s.terminateInstalled = true;
    emitText(role, QStringLiteral("--- started, pid ") + processId() + QStringLiteral(" ---"));
}

void AppLog::write(const QString& role, const QString& text) { emitText(role, text); }

void AppLog::error(const QString& description, const QString& stack) {
    const auto& role = state().role;
    emitText(role, QStringLiteral("ERROR ") + description);
    if (!stack.isEmpty()) emitText(role, stack);
}

void AppLog::breadcrumb(const QString& role, const QString& text) {
    if (!Host::ensureAppData()) return;
    const QString path = Host::appDataFile(bootName);
    if (QFileInfo(path).size() > bootLogLimit) QFile::resize(path, 0);
    // One appending write per line: several processes may start at nearly the same moment.
    platform::appendDurably(path.toStdString(), line(role, text).toStdString());
}

QCoro::Task<bool> AppLog::reveal() {
    const QString path = state().path;
    if (path.isEmpty() || !QFile::exists(path)) co_return false;
    const auto command = platform::revealFileCommand(QFileInfo(path).absoluteFilePath().toStdString());
    QStringList arguments;
    for (const auto& argument : command.arguments) arguments << QString::fromStdString(argument);
    co_return QProcess::startDetached(QString::fromStdString(command.program), arguments);
}

bool AppLog::started() { return state().started; }
QString AppLog::logFile() { return state().path; }

void AppLog::stopForTests() {
    auto& s = state();
    if (s.started && s.previous) qInstallMessageHandler(s.previous);
    if (s.terminateInstalled) std::set_terminate(s.previousTerminate);
    QMutexLocker locker(&fileLock());
    s = LogState{};
}
