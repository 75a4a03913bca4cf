#include "support/check_for_update.h"

#include "developer_fixture.h"

#include "api/api_config.h"
#include "site.h"
#include "support/log_capture.h"
#include "support/scripted_server.h"

#include <QCryptographicHash>
#include <QScopeGuard>
#include <QTcpServer>

using namespace test;

namespace {

using UpdateCheckTest = DeveloperTest;

// Has to compare as newer than Site::appVersion(), or the tests that wait for a sheet would find
// none.
const QString updNewer = QStringLiteral("1.12.74");
const QString updInstaller = QStringLiteral("https://downloads.orvane.example/OrvaneCloud-Setup-1.12.74.exe");

// Entries of more go in after the two defaults, and insert replaces a key that is already there.
// Passing {"min_version", updNewer} therefore gives a release that demands 1.12.74 instead of one
// with two such entries.
QJsonObject updRelease(const QString& latest, const QJsonObject& more = {}) {
    QJsonObject release{{"min_version", ""}, {"latest_version", latest}};
    for (auto it = more.begin(); it != more.end(); ++it) release.insert(it.key(), it.value());
    return release;
}

}  // namespace

// Whichever way a check ends, it has to leave its toast, its stored outcome and a lowered checking
// flag. None of these outcomes may open an address; one assertion after the loop covers that,
// because opened is not cleared between cases.
TEST_F(UpdateCheckTest, EachOutcomeHasItsToast) {
    struct Case {
        const char* name;
        std::optional<QJsonValue> release;   // none: the route fails with a server error
        const char* toast;
        std::optional<UpdateCheck> kept;
    };
    const Case cases[] = {
        {"nothing published", QJsonValue(updRelease(QString())), "No version has been published for this platform yet",
         UpdateCheck::unpublished},
        {"no release route answer", QJsonValue(QJsonValue::Null), "No version has been published for this platform yet",
         UpdateCheck::unpublished},
        {"server error", std::nullopt, "Could not reach the server. Try again in a moment", UpdateCheck::unreachable},
        {"same version", QJsonValue(updRelease(Site::appVersion())), "You are on the newest version", UpdateCheck::current},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first two cases expect the same text, so a toast left standing would let the second
        // pass without showing anything.
        Toast::dismiss();
        if (c.release) {
            publish(*c.release);
        } else {
            // The script holds a single answer, meant for this case's check. The case after it
            // expects the published release to be served again.
            standin().script(QStringLiteral("GET"), QStringLiteral("/v1/app/release"),
                             {QJsonObject{{"status", 503}, {"body", QJsonObject{{"error", QJsonObject{{"code", "unavailable"}, {"message", "Down"}}}}}}});
        }
        run(checkForUpdateFrom(page, state));
        EXPECT_EQ(toast(), QString::fromUtf8(c.toast));
        EXPECT_EQ(state.flags().lastUpdateCheck(), c.kept);
        EXPECT_FALSE(state.flags().checkingForUpdate());
    }
    EXPECT_TRUE(opened.isEmpty());
}

// A failed connection has to end just as the 503 does above: same toast, same unreachable outcome,
// and the checking flag lowered.
TEST_F(UpdateCheckTest, AServerNothingAnswersOnCannotBeReached) {
    // A port nothing listens on: the connection itself fails.
    QTcpServer closed;
    // With no port given, the system picks a free one, which avoids a clash with a fixed number.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Read before close, because a QTcpServer that is not listening reports port 0.
    const quint16 port = closed.serverPort();
    closed.close();
    ApiConfig::setBaseUrlOverride(QStringLiteral("http://127.0.0.1:%1").arg(port));
    const auto back = qScopeGuard([] { ApiConfig::setBaseUrlOverride(standin().url().toString()); });
    run(checkForUpdateFrom(page, state));
    EXPECT_EQ(toast(), QStringLiteral("Could not reach the server. Try again in a moment"));
    EXPECT_EQ(state.flags().lastUpdateCheck(), UpdateCheck::unreachable);
    EXPECT_FALSE(state.flags().checkingForUpdate());
    EXPECT_TRUE(opened.isEmpty());
}

// Follows the path where the updater fetches the file itself: the offer is accepted, the request
// is held open, the toast is read meanwhile, and then the file is let through. The published url,
// sha256 and size describe the same bytes, so the download has no reason to be turned down.
TEST_F(UpdateCheckTest, ATrustedInstallerIsDownloadedAndCheckedWhileTheToastSaysSo) {
    // The trusted download domain is pointed at a loopback https server.
    ScriptedServer::trustTls();
    ScriptedServer downloads(ScriptedServer::Transport::tls);
    // The download domain has to match the host of the address published below, or the offer would
    // open in the browser instead of being fetched.
    Site::overrideForTests({.serviceBaseUrl = {}, .realtimeUrl = standin().realtimeUrl().toString(), .webBase = {},
                            .downloadDomain = QStringLiteral("localhost")});
    const QByteArray path("/win/OrvaneCloud-Setup-1.12.74.exe");
    // 13 characters repeated 400 times make 5200 bytes, which is also the size published below.
    const QByteArray installer = QByteArray("MZ-installer-").repeated(400);
    ScriptedResponse served;
    served.body = installer;
    downloads.setDefault(path, served);
    // Holding the answer keeps the download pending until release(path), which gives the test time
    // to read the toast.
    downloads.hold(path);
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex());
    publish(updRelease(updNewer, {{"url", downloads.url().toString() + QString::fromLatin1(path)},
                                  {"sha256", digest},
                                  {"size", installer.size()}}));
    // Set up before the check starts, since the assertions at the end look for lines logged while
    // it runs.
    LogCapture log;
    auto done = watch(checkForUpdateFrom(page, state));
    ConfirmationSheet* sheet = confirmation();
    ASSERT_NE(sheet, nullptr);
    sheet->confirmButton()->activate();
    ASSERT_TRUE(waitUntil([&] { return downloads.requests().size() == 1; }, promptPatience));
    EXPECT_EQ(toast(), QStringLiteral("Downloading the update. The app restarts when it is in"));
    downloads.release(path);
    ASSERT_TRUE(waitUntil([&] { return done->done; }, promptPatience));
    // The file arrived whole and matched its digest: only starting it failed, because
    // installers start on Windows alone. That failure takes the way to the download page.
    EXPECT_FALSE(log.contains(QStringLiteral("update: the manual download failed")));
    EXPECT_TRUE(log.contains(QStringLiteral("update: could not start the installer")));
    EXPECT_EQ(opened, QStringList{Site::downloadPage()});
}

// Declining the offer ends the check with no toast and no opened address. The message of three
// blanks counts as none, so the sheet falls back to the text naming the running version.
TEST_F(UpdateCheckTest, ANewerVersionIsOfferedAndNotNowDoesNothing) {
    publish(updRelease(updNewer, {{"message", "   "}, {"url", updInstaller}}));
    auto done = watch(checkForUpdateFrom(page, state));
    ConfirmationSheet* sheet = confirmation();
    ASSERT_NE(sheet, nullptr);
    const QStringList texts = textsOf(sheet);
    EXPECT_TRUE(texts.contains(QStringLiteral("Version 1.12.74 is out"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("You have ") + Site::appVersion() +
                               QStringLiteral(". Updating takes a moment and everything is exactly where you left it.")))
        << texts.join(u'|').toStdString();
    EXPECT_EQ(sheet->confirmButton()->label(), QStringLiteral("Get it"));
    EXPECT_EQ(sheet->cancelLine()->semanticLabel(), QStringLiteral("Not now"));
    sheet->cancelLine()->activate();
    ASSERT_TRUE(waitUntil([&] { return done->done; }, promptPatience));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(toast(), QString());
}

TEST_F(UpdateCheckTest, AReleaseMessageReplacesTheVersionText) {
    publish(updRelease(updNewer, {{"message", "Faster streams and a new tray."}}));
    auto done = watch(checkForUpdateFrom(page, state));
    ConfirmationSheet* sheet = confirmation();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(textsOf(sheet).contains(QStringLiteral("Faster streams and a new tray.")));
    // The check waits for an answer to the sheet, so it is declined to let the check finish before
    // the fixture is torn down.
    sheet->cancelLine()->activate();
    ASSERT_TRUE(waitUntil([&] { return done->done; }, promptPatience));
}

// An address that is not https, or lies on another domain, goes to the browser as published.
// Blanks around an address are trimmed first, and a release without an address leads to the
// download page.
TEST_F(UpdateCheckTest, AnAddressTheUpdaterRefusesOpensInTheBrowser) {
    struct Case {
        const char* name;
        QString url;
        QString opens;
    };
    const Case cases[] = {
        {"plain http", QStringLiteral("http://downloads.orvane.example/OrvaneCloud-Setup-1.12.74.exe"),
         QStringLiteral("http://downloads.orvane.example/OrvaneCloud-Setup-1.12.74.exe")},
        {"another domain", QStringLiteral("https://files.elsewhere.example/OrvaneCloud-Setup-1.12.74.exe"),
         QStringLiteral("https://files.elsewhere.example/OrvaneCloud-Setup-1.12.74.exe")},
        {"no address", QString(), Site::downloadPage()},
        {"blanks around", QStringLiteral("  https://www.orvane.example/get  "), QStringLiteral("https://www.orvane.example/get")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        Toast::dismiss();
        // 64 characters is the length of a SHA-256 in hex, so it is the address that decides here
        // and not a lacking digest.
        publish(updRelease(updNewer, {{"url", c.url}, {"sha256", QString(64, u'a')}}));
        auto done = watch(checkForUpdateFrom(page, state));
        ConfirmationSheet* sheet = confirmation();
        ASSERT_NE(sheet, nullptr);
        sheet->confirmButton()->activate();
        ASSERT_TRUE(waitUntil([&] { return done->done; }, promptPatience));
        // The whole list is compared, so a second address opened in the same pass would fail as
        // well.
        EXPECT_EQ(opened, QStringList{c.opens});
        EXPECT_NE(toast(), QStringLiteral("Downloading the update. The app restarts when it is in"));
    }
}

// The two passes differ in what the opener reports. On success the toast announces the page and
// the clipboard stays untouched; on failure the page's address is copied instead.
TEST_F(UpdateCheckTest, ARefusedDownloadWarnsThenOpensTheDownloadPageThenCopiesIt) {
    for (const bool browser : {true, false}) {
        SCOPED_TRACE(browser);
        opened.clear();
        openerWorks = browser;
        // The first pass expects an empty clipboard, which a copy made by an earlier test would
        // spoil.
        QGuiApplication::clipboard()->clear();
        // Without a digest the updater never runs what it fetched.
        publish(updRelease(updNewer, {{"url", updInstaller}}));
        auto done = watch(checkForUpdateFrom(page, state));
        ConfirmationSheet* sheet = confirmation();
        ASSERT_NE(sheet, nullptr);
        sheet->confirmButton()->activate();
        ASSERT_TRUE(waitUntil([&] { return done->done; }, promptPatience));
        // The fixture's opener notes the address before it reports failure, so the list is the
        // same in both passes.
        EXPECT_EQ(opened, QStringList{Site::downloadPage()});
        if (browser) {
            EXPECT_EQ(toast(), QStringLiteral("The update could not be downloaded; opening the page"));
            EXPECT_EQ(clipboardText(), QString());
        } else {
            EXPECT_EQ(toast(), QStringLiteral("Nothing could open that; the address is copied"));
            EXPECT_EQ(clipboardText(), Site::downloadPage());
        }
    }
}

// A min_version above the running version sets updateRequired and ends the check there, with
// neither a toast nor a sheet.
TEST_F(UpdateCheckTest, StopsWhenTheReleaseRefusesThisVersionOrThePageWent) {
    publish(updRelease(updNewer, {{"min_version", updNewer}}));
    run(checkForUpdateFrom(page, state));
    EXPECT_TRUE(state.updateRequired());
    EXPECT_EQ(toast(), QString());
    EXPECT_EQ(window.findChild<ConfirmationSheet*>(), nullptr);
}

// The answer arrives after the page that asked has been popped. The outcome is still recorded in
// the state, but no toast is shown.
TEST_F(UpdateCheckTest, APageGoneBeforeTheAnswerHearsNothing) {
    publish(updRelease(Site::appVersion()));
    standin().script(QStringLiteral("GET"), QStringLiteral("/v1/app/release"),
                     {QJsonObject{{"status", 200},
                                  {"body", QJsonObject{{"release", updRelease(Site::appVersion())}}},
                                  {"hold_ms", 1000}}});
    auto* context = new QWidget;
    navigator->push(context);
    // The check is tied to the pushed widget rather than the fixture's page, so popping it takes
    // away the context the check was started from.
    auto done = watch(checkForUpdateFrom(context, state));
    ASSERT_TRUE(waitUntil([&] { return requestsTo(QStringLiteral("/v1/app/release")) == 1; }, promptPatience));
    navigator->pop();
    standin().advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(waitUntil([&] { return done->done; }, promptPatience));
    EXPECT_EQ(toast(), QString());
    EXPECT_EQ(state.flags().lastUpdateCheck(), UpdateCheck::current);
}
