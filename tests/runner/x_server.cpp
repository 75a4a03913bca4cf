#include "x_server.h"

#include "support/run_task.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace {

bool endsWithin(QProcess& process, std::chrono::milliseconds budget) {
    return test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, budget);
}

}  // namespace

QString XvfbServer::start(std::chrono::milliseconds budget) {
    const QString binary = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (binary.isEmpty()) {
        missing_ = true;
        return QStringLiteral("Xvfb is missing (scripts/setup installs it)");
    }
    process_ = new QProcess;
    // -noreset: the server would otherwise reset whenever its last client leaves, and refuse
    // the next test's connections meanwhile.
    process_->start(binary, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                             QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp"), QStringLiteral("-noreset")});
    QByteArray number;
    const bool answered = test::waitUntil(
        [&] {
            number += process_->readAllStandardOutput();
            return number.contains('\n') || process_->state() == QProcess::NotRunning;
        },
        budget);
    if (!answered) return QStringLiteral("Xvfb did not start in time");
    if (number.trimmed().isEmpty()) {
        return QStringLiteral("Xvfb ended without opening a display: ") + QString::fromLocal8Bit(process_->readAllStandardError());
    }
    display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    return {};
}

void XvfbServer::stop() {
    if (process_) {
        process_->terminate();
        if (!process_->waitForFinished(10000)) process_->kill();
        process_->waitForFinished();
    }
    delete process_;
    process_ = nullptr;
    display_.clear();
    missing_ = false;
}

QString warmMediaRegistry(const QString& warmer, const QString& registry, std::chrono::milliseconds budget) {
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GST_REGISTRY"), registry);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(warmer, QStringList{});
    if (!process.waitForStarted()) return QStringLiteral("the GStreamer registry warmer did not start");
    if (!endsWithin(process, budget)) {
        process.kill();
        process.waitForFinished();
        return QStringLiteral("GStreamer's registry was not built in time");
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return QStringLiteral("GStreamer could not build its registry");
    }
    return {};
}
