#include "util/app_log.h"

#include "support/run_task.h"
#include "support/temp_app_data.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Each test starts the log as the program's start-up would, in a folder of its own.
class AppLogTest : public ::testing::Test {
protected:
    void TearDown() override { AppLog::stopForTests(); }

    QByteArray read(const QString& name) const {
        QFile file(dir.file(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeBytes(const QString& name, qint64 size) const {
        Host::ensureAppData();
        QFile file(dir.file(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    }

    test::TempAppData dir;
};

const QString pid = QString::number(QCoreApplication::applicationPid());

}  // namespace

TEST_F(AppLogTest, LineIsLocalIsoTimeRoleAndPid) {
    AppLog::start();
    qInfo() << "api: hello";
    qCritical() << "broken";
    const QStringList lines = QString::fromUtf8(read("rozorodive.log")).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    const QRegularExpression shape(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} \[app/)") + pid +
                                   QStringLiteral(R"(\] (.*)$)"));
    const QStringList texts{QStringLiteral("--- started, pid ") + pid + QStringLiteral(" ---"), QStringLiteral("api: hello"),
                            QStringLiteral("ERROR broken")};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        const auto match = shape.match(lines[i]);
        ASSERT_TRUE(match.hasMatch());
        EXPECT_EQ(match.captured(1), texts[i]);
    }
}

TEST_F(AppLogTest, RotatesALogLargerThanTheLimit) {
    writeBytes("rozorodive.log", 600 * 1024);
    writeBytes("rozorodive.log.1", 10);
    AppLog::start();
    EXPECT_EQ(read("rozorodive.log.1").size(), 600 * 1024);
    EXPECT_TRUE(read("rozorodive.log").contains("--- started, pid "));
    EXPECT_TRUE(read("rozorodive.log").startsWith(QDate::currentDate().toString(Qt::ISODate).left(4).toUtf8()));
}

TEST_F(AppLogTest, KeepsALogOfExactlyTheLimit) {
    writeBytes("rozorodive.log", AppLog::rotateAbove);
    AppLog::start();
    EXPECT_FALSE(QFile::exists(dir.file("rozorodive.log.1")));
    const QByteArray bytes = read("rozorodive.log");
    EXPECT_GT(bytes.size(), AppLog::rotateAbove);
    EXPECT_TRUE(bytes.mid(AppLog::rotateAbove).contains("--- started, pid "));
}

TEST_F(AppLogTest, SecondStartChangesNothing) {
    AppLog::start();
    const QString file = AppLog::logFile();
    AppLog::start(QStringLiteral("viewer"), [](const QString&) {});
    qInfo() << "still app";
    EXPECT_EQ(AppLog::logFile(), file);
    EXPECT_TRUE(read("rozorodive.log").contains("[app/" + pid.toUtf8() + "] still app"));
}

TEST_F(AppLogTest, PhoneWindowForwardsBareTextsAndRevealsNothing) {
    QStringList forwarded;
    AppLog::start(QStringLiteral("viewer"), [&](const QString& text) { forwarded << text; });
    qInfo() << "viewer boot: ready";
    EXPECT_EQ(forwarded, (QStringList{QStringLiteral("--- started, pid ") + pid + QStringLiteral(" ---"),
                                      QStringLiteral("viewer boot: ready")}));
    EXPECT_FALSE(QFile::exists(dir.file("rozorodive.log")));
    EXPECT_FALSE(test::run(AppLog::reveal()));
}

TEST_F(AppLogTest, ErrorWritesDescriptionThenStack) {
    AppLog::start();
    AppLog::error(QStringLiteral("bad state"), QStringLiteral("#0 frame\n#1 frame"));
    const QByteArray bytes = read("rozorodive.log");
    EXPECT_TRUE(bytes.contains("] ERROR bad state\n"));
    EXPECT_TRUE(bytes.contains("] #0 frame\n#1 frame\n"));
}

TEST_F(AppLogTest, BootLogOverTheLimitIsEmptiedFirst) {
    writeBytes("rozorodive-boot.log", 70 * 1024);
    AppLog::breadcrumb(QStringLiteral("viewer"));
    const QByteArray bytes = read("rozorodive-boot.log");
    EXPECT_TRUE(QString::fromUtf8(bytes).contains(QRegularExpression(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} \[viewer/)") + pid + QStringLiteral(R"(\] .+\n$)"))));
}

TEST_F(AppLogTest, BootLogAtTheLimitIsAppendedTo) {
    writeBytes("rozorodive-boot.log", AppLog::bootLogLimit);
    AppLog::breadcrumb(QStringLiteral("app"));
    EXPECT_GT(read("rozorodive-boot.log").size(), AppLog::bootLogLimit);
}

namespace {
int printedToPrevious = 0;
void countingHandler(QtMsgType, const QMessageLogContext&, const QString&) { ++printedToPrevious; }
}  // namespace

TEST_F(AppLogTest, OnlyTheMainWindowAlsoPrints) {
    const auto previous = qInstallMessageHandler(countingHandler);
    printedToPrevious = 0;
    AppLog::start(QStringLiteral("viewer"), [](const QString&) {});
    qInfo() << "link line must stay clean";
    EXPECT_EQ(printedToPrevious, 0);
    AppLog::stopForTests();

    AppLog::start();
    qInfo() << "printed too";
    EXPECT_EQ(printedToPrevious, 1);
    AppLog::stopForTests();
    qInstallMessageHandler(previous);
}

TEST_F(AppLogTest, LinesFromOtherThreadsReachTheForwardOnTheUiThread) {
    QStringList forwarded;
    bool onUiThread = true;
    AppLog::start(QStringLiteral("viewer"), [&](const QString& text) {
        onUiThread = onUiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        forwarded << text;
    });
    std::unique_ptr<QThread> worker(QThread::create([] { qInfo() << "from a worker"; }));
    worker->start();
    worker->wait();
    ASSERT_TRUE(test::waitUntil([&] { return forwarded.contains(QStringLiteral("from a worker")); }));
    EXPECT_TRUE(onUiThread);
}

namespace {

// tests/util/helpers/throwing_slot with its app-data folder under `home`, found the way the
// program finds it.
void placeIn(QProcess& child, const QTemporaryDir& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    child.setProcessEnvironment(environment);
    child.setProgram(QStringLiteral(THROWING_SLOT));
}

}  // namespace

TEST(UncaughtErrors, AThrowingSlotLeavesItsDescriptionInTheLogAndStillEndsTheProcess) {
    QTemporaryDir home;
    QProcess child;
    placeIn(child, home);
    child.start();
    ASSERT_TRUE(child.waitForStarted());
    const QString childPid = QString::number(child.processId());
    ASSERT_TRUE(child.waitForFinished(30000));
    // The previous handler still ran: the process ended as an uncaught exception ends it.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    QFile log(home.path() + QStringLiteral("/RozorOdive/rozorodive.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("[app/") + childPid + QStringLiteral("] ERROR boom\n"))) << text.toStdString();
}

TEST(UncaughtErrors, APhoneWindowForwardsTheErrorBeforeItEnds) {
    QTemporaryDir home;
    QProcess child;
    placeIn(child, home);
    child.setArguments({QStringLiteral("forward")});
    child.start();
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains(QStringLiteral("ERROR boom"))) << lines.join(u'|').toStdString();
    // A phone window keeps no log file of its own.
    EXPECT_FALSE(QFile::exists(home.path() + QStringLiteral("/RozorOdive/rozorodive.log")));
}
