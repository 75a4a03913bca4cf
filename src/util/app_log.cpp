#include "util/app_log.h"

#include "platform/host.h"
#include "platform/reveal_file.h"
#include "util/clock.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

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
};

LogState& state() {
    static LogState value;
    return value;
}

void emitText(const QString& role, const QString& text) {
    auto& s = state();
    if (s.forward) {
        try {
            s.forward(text);
        } catch (...) {
        }
        return;
    }
    if (s.file && s.file->isOpen()) s.file->write(AppLog::line(role, text).toUtf8());
}

void capture(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    auto& s = state();
    const bool isError = type == QtCriticalMsg || type == QtFatalMsg;
    emitText(s.role, isError ? QStringLiteral("ERROR ") + message : message);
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
    if (s.started || Host::underTest()) return;
    s.started = true;
    s.role = role;
    if (forward) {
        s.forward = std::move(forward);
    } else {
        if (!Host::ensureAppData()) return;
        const QString path = Host::appDataFile(logName);
        const QFileInfo info(path);
        if (info.exists() && info.size() > rotateAbove) {
            const QString older = path + QStringLiteral(".1");
            if (QFile::exists(older) && !QFile::remove(older)) return;
            if (!QFile::rename(path, older)) return;
        }
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return;
        s.path = path;
        s.file = std::move(file);
    }
    s.previous = qInstallMessageHandler(capture);
    emitText(role, QStringLiteral("--- started, pid ") + processId() + QStringLiteral(" ---"));
}

void AppLog::write(const QString& role, const QString& text) { emitText(role, text); }

void AppLog::error(const QString& description, const QString& stack) {
    const auto& role = state().role;
    emitText(role, QStringLiteral("ERROR ") + description);
    if (!stack.isEmpty()) emitText(role, stack);
}

void AppLog::breadcrumb(const QString& role) {
    if (Host::underTest() || !Host::ensureAppData()) return;
    QFile file(Host::appDataFile(bootName));
    if (file.exists() && file.size() > bootLogLimit) file.resize(0);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return;
    // One write per line: several processes may append at nearly the same moment.
    file.write(line(role, QStringLiteral("application entry reached")).toUtf8());
    file.flush();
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
    s = LogState{};
}
