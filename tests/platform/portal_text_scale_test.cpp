#include "support/run_task.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settings = QStringLiteral("org.freedesktop.portal.Settings");
const QString interfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString scalingKey = QStringLiteral("text-scaling-factor");

// The desktop portal's settings as a desktop offers them: only the text scaling factor is
// known, wrapped twice as the first portal version answers Read().
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    QVariant scale;

public slots:
    QDBusVariant Read(const QString& space, const QString& key) {
        if (space == interfaceNamespace && key == scalingKey && scale.isValid())
            return QDBusVariant(QVariant::fromValue(QDBusVariant(scale)));
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such setting"));
        return {};
    }
};

// A session bus of the test's own, with the fake portal on it.
class PortalBus : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) GTEST_SKIP() << "no dbus-daemon";
        daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--print-address")});
        ASSERT_TRUE(daemon_.waitForStarted());
        ASSERT_TRUE(test::waitUntil([&] { return daemon_.canReadLine(); }));
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, QStringLiteral("fake-portal")));
        ASSERT_TRUE(bus_->isConnected());
        ASSERT_TRUE(bus_->registerObject(portalPath, &portal_, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus_->registerService(portalService));
    }
    void TearDown() override {
        reader_.kill();
        reader_.waitForFinished();
        if (bus_) QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
        bus_.reset();
        daemon_.kill();
        daemon_.waitForFinished();
    }

    void startReader() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        reader_.setProcessEnvironment(environment);
        reader_.start(QStringLiteral(PORTAL_TEXT_SCALE));
        ASSERT_TRUE(reader_.waitForStarted());
    }
    // The reader's next line.
    QString nextReading() {
        if (!test::waitUntil([&] { return reader_.canReadLine(); })) return QStringLiteral("<none>");
        return QString::fromUtf8(reader_.readLine()).trimmed();
    }
    void announce(const QVariant& value) {
        auto signal = QDBusMessage::createSignal(portalPath, settings, QStringLiteral("SettingChanged"));
        signal << interfaceNamespace << scalingKey << QVariant::fromValue(QDBusVariant(value));
        bus_->send(signal);
    }

    FakePortal portal_;
    QProcess daemon_;
    QProcess reader_;
    QString address_;
    std::unique_ptr<QDBusConnection> bus_;
};

}  // namespace

TEST_F(PortalBus, TheTextScalingFactorIsReadAndFollowed) {
    portal_.scale = 1.25;
    startReader();
    // The colour scheme and the animation setting are unknown to this portal: those readings
    // come too, carrying no scale until the factor's answer arrives.
    QStringList seen;
    for (int i = 0; i < 3 && !seen.contains(QStringLiteral("scale 1.25")); ++i) seen << nextReading();
    ASSERT_TRUE(seen.contains(QStringLiteral("scale 1.25"))) << seen.join(u'|').toStdString();

    announce(1.5);
    EXPECT_EQ(nextReading(), QStringLiteral("scale 1.5"));
    // Anything but a positive number leaves the scale as it was: no reading is told.
    announce(QStringLiteral("large"));
    announce(0.0);
    announce(2.0);
    EXPECT_EQ(nextReading(), QStringLiteral("scale 2"));
}

#include "portal_text_scale_test.moc"
