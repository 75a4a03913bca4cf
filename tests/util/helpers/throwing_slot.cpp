// A process whose slot throws "boom" once its log has started, as the app log's tests need:
//   throwing_slot            the main window: the log is the file in the app-data folder
//   throwing_slot forward    a phone window: each log text is written to standard output
// It never exits normally: the exception ends it through std::terminate.

#include "platform/standard_io.h"
#include "util/app_log.h"

#include <QCoreApplication>
#include <QTimer>

#include <stdexcept>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("forward"))) {
        AppLog::start(QStringLiteral("viewer"), [](const QString& text) {
            const QByteArray line = text.toUtf8() + '\n';
            platform::writeStandardOutput(line.constData(), std::size_t(line.size()));
        });
    } else {
        AppLog::start();
    }
    QTimer::singleShot(0, &app, [] { throw std::runtime_error("boom"); });
    return app.exec();
}
