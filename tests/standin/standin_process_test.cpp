#include "service_test.h"

#include "support/run_task.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QProcess>
#include <QMap>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>

using namespace standin_test;

namespace {

// A stand-in of its own, started as the README starts it rather than as the fixture does.
class OwnStandin {
public:
    // Tests pass their own options; the one added here makes the process end when its standard
    // input closes, which is how the destructor stops it. Nothing waits for the start: a program
    // that cannot run shows up as an empty first line.
    explicit OwnStandin(QStringList arguments) {
        process_.setProgram(test::standinProgram());
        process_.setArguments(arguments << "--exit-with-stdin");
        process_.start();
    }
    ~OwnStandin() {
        // Closing the input asks for an orderly end, and kill() follows after five seconds without
        // one. The second wait collects a killed process before the QProcess is destroyed; after
        // an orderly end it returns at once. Tests with a state file count on this, as the next
        // run must not start while the last one still writes.
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }

    // The first line it prints; "" when it ended first.
    QString firstLine() {
        // The loop has no body because the wait does the work: it returns false on a timeout or
        // when the process has ended. Output can arrive in pieces, so a single wait might give
        // half a line and a broken address.
        while (!process_.canReadLine() && process_.waitForReadyRead(20'000)) {
        }
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    // Reads on until the output holds `fragment`; false when the process fell silent first.
    bool prints(const QString& fragment) {
        // Output is gathered in output_, so a fragment split between two reads is still found, and
        // a later call also sees text read earlier. What firstLine() took is not in it. Buffered
        // lines are checked before waiting, because a wait ends on new data and text already here
        // would not count.
        while (!output_.contains(fragment)) {
            if (!process_.canReadLine() && !process_.waitForReadyRead(20'000)) return false;
            output_ += QString::fromUtf8(process_.readAllStandardOutput());
        }
        return true;
    }
    int exitCode() {
        // A crash gives -1, which no test expects, so it cannot pass for the 1 or 2 of a
        // deliberate refusal.
        process_.waitForFinished(20'000);
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    // Reading empties the buffer, so a caller that needs the text twice keeps it in a variable.
    QString errors() { return QString::fromUtf8(process_.readAllStandardError()); }

private:
    QProcess process_;
    QString output_;
};

// An answer cut down to what the tests compare. The status is 0 when no HTTP answer came, and json
// is empty when the body was not a JSON object.
struct Fetched {
    int status = 0;
    QJsonObject json;
};

Fetched fetch(const QUrl& base, const QByteArray& method, const QString& path, const QJsonObject& body = {},
              const QString& token = {}) {
    // The manager is declared before the reply and so outlives it. It is the reply's parent:
    // destroyed first, it would delete the reply, and the unique_ptr would then delete it again.
    QNetworkAccessManager network;
    QNetworkRequest request(base.resolved(QUrl(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!token.isEmpty()) request.setRawHeader("authorization", "Bearer " + token.toLatin1());
    // Other methods carry a JSON body even when the caller gave none; it is then an empty object.
    const QByteArray data = method == "GET" ? QByteArray() : QJsonDocument(body).toJson();
    std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, method, data));
    // EXPECT rather than ASSERT, because googletest's fatal checks need a function that returns
    // void. A reply that does not finish is reported here and the test goes on.
    EXPECT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
    return Fetched{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                   QJsonDocument::fromJson(reply->readAll()).object()};
}

// Writes to one fixed name in the folder, so a second call replaces the first seed. The process
// must have read the old one by then, as in the refusal loop, where exitCode() waits for its end.
// The file is closed on return, so the text is written out before a process is started on it.
QString writeSeed(const QTemporaryDir& folder, const QJsonObject& seed) {
    const QString path = folder.filePath("seed.json");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(seed).toJson());
    return path;
}

// A seed account that signs in with the password "pw".
QJsonObject account(const char* email, const char* id = nullptr) {
    // Without an id, the part before the @ supplies it: an address that starts with a@ becomes
    // acc_a. Two addresses with the same first part need an explicit id, or their ids would clash
    // as well.
    const QString fallback = QStringLiteral("acc_") + QString::fromLatin1(email).section(u'@', 0, 0);
    return QJsonObject{{"id", id ? QString::fromLatin1(id) : fallback}, {"email", email}, {"password", "pw"}};
}

TEST(StandinProcess, PrintsItsAddressFirstAndServesWithoutControl) {
    OwnStandin standin({"--port", "0"});
    const QString line = standin.firstLine();
    ASSERT_TRUE(line.startsWith("listening on http://127.0.0.1:")) << line.toStdString();
    // Fields count from 0, so section 2 skips "listening" and "on" and keeps the address. An empty
    // line gives an invalid URL, which the later tests check with isValid() before they go on.
    const QUrl url(line.section(u' ', 2));
    ASSERT_GT(url.port(), 0);
    EXPECT_TRUE(standin.prints(demoEmail));

    EXPECT_EQ(fetch(url, "GET", "/v1/account").status, 401);
    EXPECT_EQ(fetch(url, "GET", "/v1/plans").status, 200);
    const Fetched login = fetch(url, "POST", "/v1/auth/login", {{"email", demoEmail}, {"password", seedPassword}});
    ASSERT_EQ(login.status, 200);
    EXPECT_EQ(fetch(url, "GET", "/v1/account", {}, login.json.value("access_token").toString()).status, 200);

    const Fetched control = fetch(url, "POST", "/__standin/reset");
    EXPECT_EQ(control.status, 404);
    EXPECT_EQ(control.json.value("error").toObject().value("code").toString(), "unknown");
}

// Without --control the clock is the wall clock and phones change state on their own.
TEST(StandinProcess, TakesASeedFileAndRunsItsTimersByItself) {
    QTemporaryDir folder;
    const QJsonObject seed{
        {"settings", QJsonObject{{"start_ms", 0}}},
        {"accounts", QJsonArray{QJsonObject{{"id", "acc_a"}, {"email", "a@orvane.example"}, {"password", "pw-a"}}}},
        {"phones", QJsonArray{QJsonObject{{"id", "ph-a"}, {"owner", "a@orvane.example"}, {"plan", "pro"}, {"region", "US"}}}},
    };
    OwnStandin standin({"--port", "0", "--seed", writeSeed(folder, seed)});
    const QUrl url(standin.firstLine().section(u' ', 2));
    ASSERT_TRUE(url.isValid());

    // The demo account is gone: accounts given in a seed file take the place of the built-in ones.
    EXPECT_EQ(fetch(url, "POST", "/v1/auth/login", {{"email", demoEmail}, {"password", seedPassword}}).status, 401);
    const QString token =
        fetch(url, "POST", "/v1/auth/login", {{"email", "a@orvane.example"}, {"password", "pw-a"}}).json.value("access_token").toString();
    // The phone is seeded without a state and start_ms is 0, yet the start is still answered with
    // "starting". The change to online is made by the process's own timer, so it is polled for,
    // with a new request on each try.
    const Fetched started = fetch(url, "POST", "/v1/devices/ph-a/start", {}, token);
    EXPECT_EQ(started.json.value("device").toObject().value("state").toString(), "starting");
    EXPECT_TRUE(test::waitUntil([&] {
        return fetch(url, "GET", "/v1/devices/ph-a", {}, token).json.value("device").toObject().value("state") == "online";
    }));
}

// The account record carries a number only when the account has one.
TEST(StandinProcess, AnAccountWithoutANumberHasNone) {
    QTemporaryDir folder;
    // The number needs more than 32 bits, so one squeezed into an int on the way would no longer
    // match.
    const QJsonObject numbered{{"id", "acc_b"}, {"email", "b@orvane.example"}, {"password", "pw"}, {"number", 412700538819LL}};
    const QJsonObject seed{{"accounts", QJsonArray{account("a@orvane.example"), numbered}}, {"phones", QJsonArray{}}};
    OwnStandin standin({"--port", "0", "--seed", writeSeed(folder, seed)});
    const QUrl url(standin.firstLine().section(u' ', 2));
    ASSERT_TRUE(url.isValid());
    struct Case {
        const char* email;
        QJsonValue number;
    };
    // Undefined is what Qt returns for a missing key and it differs from null, so a record that
    // sent the number as null would fail.
    const Case cases[] = {{"a@orvane.example", QJsonValue::Undefined}, {"b@orvane.example", 412700538819LL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email);
        const Fetched login = fetch(url, "POST", "/v1/auth/login", {{"email", c.email}, {"password", "pw"}});
        ASSERT_EQ(login.status, 200);
        EXPECT_EQ(login.json["account"]["number"], c.number);
        const Fetched read = fetch(url, "GET", "/v1/account", {}, login.json.value("access_token").toString());
        EXPECT_EQ(read.json["account"]["number"], c.number);
        EXPECT_EQ(read.json["account"].toObject().contains("number"), !c.number.isUndefined());
    }
}

TEST(StandinProcess, RefusesASeedOrPortItCannotUse) {
    QTemporaryDir folder;
    // The owner is the demo account although these seeds list no accounts. Leaving the list out
    // differs from giving an empty one: here the error names the phone, while an empty list is
    // refused for having no account.
    const auto phone = [](const char* id, const char* plan) {
        return QJsonObject{{"id", id}, {"owner", demoEmail}, {"plan", plan}, {"region", "US"}};
    };
    QJsonObject secondFactorWithoutCode = account("a@orvane.example");
    secondFactorWithoutCode.insert("two_factor", QJsonObject{{"methods", QJsonArray{"totp"}}});
    QJsonObject fractionalNumber = account("a@orvane.example");
    fractionalNumber.insert("number", 12.5);
    struct Case {
        const char* name;
        QJsonObject seed;
        const char* message;
        bool control;
    };
    // Each message is a piece of the expected error that points at the cause, such as the phone's
    // id. The two addresses of one case differ in capitals alone and the accounts have different
    // ids, so the clash is in the address, compared without regard to case.
    const Case cases[] = {
        {"a phone of an unknown plan", {{"phones", QJsonArray{phone("ph-x", "mega")}}}, "ph-x", false},
        {"no account", {{"accounts", QJsonArray{}}, {"phones", QJsonArray{}}}, "at least one account", false},
        {"no account, under control", {{"accounts", QJsonArray{}}, {"phones", QJsonArray{}}}, "at least one account", true},
        {"a second factor without its code", {{"accounts", QJsonArray{secondFactorWithoutCode}}, {"phones", QJsonArray{}}},
         "no \"code\"", false},
        {"two accounts of one e-mail address",
         {{"accounts", QJsonArray{account("a@orvane.example"), account("A@Orvane.Example", "acc_other")}},
          {"phones", QJsonArray{}}},
         "repeats", false},
        {"a number that is no whole number", {{"accounts", QJsonArray{fractionalNumber}}, {"phones", QJsonArray{}}},
         "\"number\"", false},
        {"two phones of one id", {{"phones", QJsonArray{phone("ph-9", "pro"), phone("ph-9", "lite")}}}, "ph-9", false},
        {"a phone shared with an unknown account",
         {{"phones", QJsonArray{QJsonObject{{"id", "ph-s"}, {"owner", demoEmail}, {"plan", "pro"}, {"region", "US"},
                                            {"shared_with", "nobody@orvane.example"}}}}},
         "ph-s", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList arguments{"--port", "0", "--seed", writeSeed(folder, c.seed)};
        if (c.control) arguments << "--control";
        OwnStandin badSeed(arguments);
        // The exit code comes first: it waits for the process to end, so the error text read next
        // is complete.
        EXPECT_EQ(badSeed.exitCode(), 2);
        const QString errors = badSeed.errors();
        EXPECT_TRUE(errors.contains("the seed cannot be used") && errors.contains(c.message)) << errors.toStdString();
    }

    OwnStandin missingSeed({"--port", "0", "--seed", folder.filePath("absent.json")});
    EXPECT_EQ(missingSeed.exitCode(), 2);

    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    OwnStandin busyPort({"--port", QString::number(taken.serverPort())});
    EXPECT_EQ(busyPort.exitCode(), 1);
    EXPECT_TRUE(busyPort.errors().contains("cannot listen"));
}

// A fleet for timing the client at scale: the demo account's phones repeated, running and stopped
// in turn and every third with a captured screen, while the other accounts keep theirs.
TEST(StandinProcess, GrowsTheDemoSeedIntoAFleetOfTheDemoAccountsPhones) {
    const QString demoSeed = QStringLiteral(QT_TESTCASE_SOURCEDIR "/../tools/standin/demo_seed.json");
    // The number is the size of the whole fleet, seed included: 300 less the seed's 24 phones
    // makes 276 new ones.
    OwnStandin standin({"--port", "0", "--seed", demoSeed, "--fleet", "300"});
    const QUrl url(standin.firstLine().section(u' ', 2));
    ASSERT_TRUE(url.isValid()) << standin.errors().toStdString();
    const auto login = [&](const QString& email) {
        return fetch(url, "POST", "/v1/auth/login", {{"email", email}, {"password", seedPassword}}).json.value("access_token").toString();
    };
    const auto devicesOf = [&](const QString& token) {
        QJsonArray devices;
        QString cursor;
        // 297 phones do not fit in one page of 100, so the cursor is followed until a page comes
        // without one; toString() then gives an empty string and the loop ends. The first request
        // goes without a cursor.
        do {
            const Fetched page = fetch(url, "GET", "/v1/devices?limit=100" + (cursor.isEmpty() ? QString() : "&cursor=" + QUrl::toPercentEncoding(cursor)), {}, token);
            for (const QJsonValue& device : page.json.value("devices").toArray()) devices.append(device);
            cursor = page.json.value("next_cursor").toString();
        } while (!cursor.isEmpty());
        return devices;
    };
    // The seed's 24 phones, of which the demo account sees 21 (three shared with it), and 276 more.
    const QString token = login(demoEmail);
    const QJsonArray devices = devicesOf(token);
    ASSERT_EQ(devices.size(), 21 + 276);
    QSet<QString> ids;
    QSet<QString> names;
    QSet<QString> models;
    QMap<QString, int> states;
    int pictured = 0;
    for (const QJsonValue& device : devices) {
        ids << device["id"].toString();
        // Made phones are known by the fl- prefix. The seed's own phones count towards ids but not
        // towards names, models, states and pictures.
        if (!device["id"].toString().startsWith("fl-")) continue;
        names << device["name"].toString();
        models << device["model"].toString();
        ++states[device["state"].toString()];
        if (device["thumbnail"].isObject()) ++pictured;
        EXPECT_FALSE(device.toObject().contains("shared_from"));
    }
    // As many ids as phones means none came twice, neither from the fleet nor from overlapping
    // pages.
    EXPECT_EQ(ids.size(), devices.size());
    EXPECT_EQ(names.size(), 276);
    EXPECT_TRUE(names.contains("Fleet 0001") && names.contains("Fleet 0276"));
    EXPECT_GT(models.size(), 1);
    // Half of the 276 made phones run and half are stopped, 138 each, and a third of them, 92,
    // have a picture.
    EXPECT_EQ(states, (QMap<QString, int>{{"online", 138}, {"offline", 138}}));
    EXPECT_EQ(pictured, 92);
    EXPECT_EQ(fetch(url, "GET", "/v1/devices/fl-0001/thumbnail", {}, token).status, 200);
    EXPECT_EQ(devicesOf(login(otherEmail)).size(), 6);   // as with the demo seed alone
}

TEST(StandinProcess, RefusesAFleetItCannotMake) {
    const QString demoSeed = QStringLiteral(QT_TESTCASE_SOURCEDIR "/../tools/standin/demo_seed.json");
    struct Case {
        const char* fleet;
        const char* message;
    };
    // 23 is fewer than the 24 phones the seed already has, 20001 is one over the largest fleet,
    // and "many" is no number.
    const Case cases[] = {{"23", "24 phones"}, {"20001", "20000"}, {"many", "number of phones"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fleet);
        OwnStandin refused({"--port", "0", "--seed", demoSeed, "--fleet", c.fleet});
        EXPECT_EQ(refused.exitCode(), 2);
        const QString errors = refused.errors();
        EXPECT_TRUE(errors.contains(c.message)) << errors.toStdString();
    }
}

}  // namespace

// Turning the authenticator on takes the code sign-in will ask for: the account's own seed
// code, or the fixed one for an account seeded without a second factor.
TEST(StandinProcess, TheAuthenticatorIsTurnedOnWithTheCodeSignInAsksFor) {
    QTemporaryDir folder;
    QJsonObject mailed = account("a@orvane.example");
    mailed.insert("two_factor", QJsonObject{{"methods", QJsonArray{"email"}}, {"code", "654321"}});
    const QJsonObject seed{{"accounts", QJsonArray{mailed, account("b@orvane.example")}}, {"phones", QJsonArray{}}};
    OwnStandin standin({"--port", "0", "--seed", writeSeed(folder, seed)});
    const QUrl url(standin.firstLine().section(u' ', 2));
    ASSERT_TRUE(url.isValid());

    // Signs in, through the second factor with `code` when one is asked for.
    const auto signIn = [&](const char* email, const char* code) {
        const Fetched login = fetch(url, "POST", "/v1/auth/login", {{"email", email}, {"password", "pw"}});
        // For the account without a second factor this returns the plain sign-in at first and the
        // code goes unused; after the enable step below, the same call goes through the challenge.
        if (!login.json.value("requires_2fa").toBool()) return login;
        return fetch(url, "POST", "/v1/auth/2fa/verify",
                     {{"challenge", login.json.value("challenge")}, {"code", code}});
    };
    struct Case {
        const char* email;
        const char* code;
        const char* other;
    };
    // One account is seeded with e-mail as its second factor and a code of its own; the other has
    // neither and falls under the fixed code 123456. Each case offers the other account's code as
    // the wrong one, so a service that took either code for both accounts would fail.
    const Case cases[] = {{"a@orvane.example", "654321", "123456"}, {"b@orvane.example", "123456", "654321"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email);
        const QString token = signIn(c.email, c.code).json.value("access_token").toString();
        ASSERT_FALSE(token.isEmpty());
        ASSERT_EQ(fetch(url, "POST", "/v1/account/2fa/setup", {}, token).status, 200);
        // A wrong code refuses the enabling but does not undo the set-up, so the right code works
        // next without a second set-up.
        const Fetched refused = fetch(url, "POST", "/v1/account/2fa/enable", {{"code", c.other}}, token);
        EXPECT_EQ(refused.json["error"]["code"].toString(), "invalid_code");
        EXPECT_EQ(fetch(url, "POST", "/v1/account/2fa/enable", {{"code", c.code}}, token).status, 200);

        const Fetched login = fetch(url, "POST", "/v1/auth/login", {{"email", c.email}, {"password", "pw"}});
        EXPECT_EQ(login.json.value("requires_2fa"), QJsonValue(true));
        EXPECT_EQ(signIn(c.email, c.other).status, 400);
        EXPECT_EQ(signIn(c.email, c.code).status, 200);
    }
}

// The seed the demo run serves: the demo account's phones in every state, one shared by another
// account and one kept after a transfer, in two regions.
TEST(StandinProcess, TheDemoSeedShowsEveryStateOfAPhone) {
    OwnStandin standin({"--port", "0", "--seed", QStringLiteral(QT_TESTCASE_SOURCEDIR "/../tools/standin/demo_seed.json")});
    const QUrl url(standin.firstLine().section(u' ', 2));
    ASSERT_TRUE(url.isValid()) << standin.errors().toStdString();
    const QString token =
        fetch(url, "POST", "/v1/auth/login", {{"email", demoEmail}, {"password", seedPassword}}).json.value("access_token").toString();
    // The demo account sees 21 phones, fewer than the 100 asked for, so one page is enough and no
    // cursor is followed.
    const QJsonArray devices = fetch(url, "GET", "/v1/devices?limit=100", {}, token).json.value("devices").toArray();
    QSet<QString> states;
    QSet<QString> regions;
    QJsonObject kept;
    QJsonObject shared;
    bool upgrading = false;
    bool reasoned = false;
    for (const QJsonValue& device : devices) {
        states.insert(device["state"].toString());
        regions.insert(device["region"].toString());
        upgrading = upgrading || device["upgrading"].toBool();
        reasoned = reasoned || device["suspension_reason"].isString();
        if (device["state"] == "provisioning") EXPECT_EQ(device["state_progress"].toInt(), 40);
        // The account's own phones have no shared_from, which reads as an empty object and is
        // skipped. The rest are sorted by from_transfer: a phone left after a transfer goes to
        // kept, a share to shared. If either kind were missing, its owner address would be empty
        // and fail below.
        const QJsonObject from = device["shared_from"].toObject();
        if (from.isEmpty()) continue;
        (from["from_transfer"].toBool() ? kept : shared) = from;
    }
    EXPECT_EQ(states, (QSet<QString>{"provisioning", "starting", "online", "reconnecting", "stopping", "offline",
                                     "suspended", "expired", "maintenance"}));
    EXPECT_TRUE(upgrading);
    EXPECT_TRUE(reasoned);
    EXPECT_EQ(regions, (QSet<QString>{"US", "EU"}));
    EXPECT_EQ(shared["owner_email"].toString(), QStringLiteral("other@orvane.example"));
    EXPECT_EQ(kept["owner_email"].toString(), QStringLiteral("other@orvane.example"));
}

// The demo seed's invite links: each a share of another account's phone, in every state, and
// all but one for the demo account.
TEST(StandinProcess, TheDemoSeedsInviteLinksAreSharesWithTheDemoAccount) {
    OwnStandin standin({"--port", "0", "--seed", QStringLiteral(QT_TESTCASE_SOURCEDIR "/../tools/standin/demo_seed.json")});
    const QUrl url(standin.firstLine().section(u' ', 2));
    ASSERT_TRUE(url.isValid()) << standin.errors().toStdString();
    struct Case {
        const char* token;
        const char* status;
        const char* email;
    };
    const Case cases[] = {
        {"demo-pending", "pending", "demo@orvane.example"},
        {"demo-active", "active", "demo@orvane.example"},
        {"demo-declined", "declined", "demo@orvane.example"},
        {"demo-other", "pending", "fleet@orvane.example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        // Sent without a token: an invite can be looked up before anyone has signed in.
        const Fetched invite = fetch(url, "GET", QStringLiteral("/v1/shares/invites/") + c.token, {});
        ASSERT_EQ(invite.status, 200);
        EXPECT_EQ(invite.json["status"].toString(), c.status);
        EXPECT_EQ(invite.json["email"].toString(), c.email);
        EXPECT_EQ(invite.json["owner_email"].toString(), "other@orvane.example");
    }
    // An expired invite is not a status like the others but an error, 410 with a code of its own,
    // so it is checked outside the table.
    const Fetched expired = fetch(url, "GET", "/v1/shares/invites/demo-expired", {});
    EXPECT_EQ(expired.status, 410);
    EXPECT_EQ(expired.json.value("error").toObject().value("code").toString(), "invite_expired");
}

// The demo seed's renewal states: an expired phone whose data is kept, one whose data is gone,
// one that ends within days with renewal off, and one on its last day that renews itself but
// costs more than the wallet holds.
TEST(StandinProcess, TheDemoSeedShowsEveryRenewalState) {
    OwnStandin standin({"--port", "0", "--seed", QStringLiteral(QT_TESTCASE_SOURCEDIR "/../tools/standin/demo_seed.json")});
    const QUrl url(standin.firstLine().section(u' ', 2));
    ASSERT_TRUE(url.isValid()) << standin.errors().toStdString();
    const QString token =
        fetch(url, "POST", "/v1/auth/login", {{"email", demoEmail}, {"password", seedPassword}}).json.value("access_token").toString();
    const QJsonArray devices = fetch(url, "GET", "/v1/devices?limit=100", {}, token).json.value("devices").toArray();
    bool kept = false;
    bool gone = false;
    bool ending = false;
    bool lastDayShort = false;
    const qint64 balance = fetch(url, "GET", "/v1/billing/wallet", {}, token).json["balance_cents"].toInteger();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QJsonValue& device : devices) {
        const QString id = device["id"].toString();
        const QJsonObject subscription = fetch(url, "GET", "/v1/devices/" + id, {}, token).json["subscription"].toObject();
        const bool retained = subscription["retained_until"].isString();
        // An expired phone counts as kept when a date says until when its data is held, and as
        // gone otherwise. Phones shared by another account are left out.
        if (device["state"] == "expired" && !device.toObject().contains("shared_from")) (retained ? kept : gone) = true;
        const QDateTime renewsOn = QDateTime::fromString(subscription["renews_on"].toString(), Qt::ISODateWithMs);
        // toBool(true) treats a missing auto_renew as on, so the flag needs an explicit false.
        // daysTo() counts dates, not spans of 24 hours: from 23:00 to 01:00 the next day is one
        // day.
        if (device["state"] != "expired" && !subscription["auto_renew"].toBool(true) && now.daysTo(renewsOn) <= 3) ending = true;
        // The last day means less than 86,400,000 ms, 24 hours, to go. Here a missing auto_renew
        // counts as off, and an unreadable date makes msecsTo() return 0, which the check for more
        // than 0 turns away.
        const qint64 untilEnd = now.msecsTo(renewsOn);
        if (device["state"] != "expired" && subscription["auto_renew"].toBool(false) && untilEnd > 0 &&
            untilEnd < 86'400'000 && subscription["price_cents"].toInteger() > balance)
            lastDayShort = true;
    }
    EXPECT_TRUE(kept);
    EXPECT_TRUE(gone);
    EXPECT_TRUE(ending);
    EXPECT_TRUE(lastDayShort);
}

// The demo seed's "Media phone" has paid ahead: a month of its plan and an upgrade's share of
// it, with days from an earlier owner that stay; refunding gives both terms back to the wallet
// and ends the phone with its running month.
TEST(StandinProcess, TheDemoSeedHasTermsPaidAheadToRefund) {
    OwnStandin standin({"--port", "0", "--seed", QStringLiteral(QT_TESTCASE_SOURCEDIR "/../tools/standin/demo_seed.json")});
    const QUrl url(standin.firstLine().section(u' ', 2));
    ASSERT_TRUE(url.isValid()) << standin.errors().toStdString();
    const QString token =
        fetch(url, "POST", "/v1/auth/login", {{"email", demoEmail}, {"password", seedPassword}}).json.value("access_token").toString();
    const QString path = QStringLiteral("/v1/devices/ph-1013/subscription/refund");
    const QJsonObject quote = fetch(url, "GET", path, {}, token).json;
    EXPECT_TRUE(quote["refundable"].toBool());
    EXPECT_EQ(quote["unused_days_not_refundable"].toInt(), 3);
    EXPECT_FALSE(quote["auto_renew_after_refund"].toBool(true));
    // 12 of the running month's 30 days are left. The tolerance of 0.001 day is 86.4 seconds, room
    // for the time the start took.
    const QJsonObject current = quote["current"].toObject();
    EXPECT_EQ(current["purchased_days"].toInt(), 30);
    // The stand-in counts from the moment it answers, so the time its start took is off the days.
    EXPECT_NEAR(current["remaining_days"].toDouble(), 12, 1e-3);
    const QJsonArray unused = quote["unused"].toArray();
    ASSERT_EQ(unused.size(), 2);
    EXPECT_EQ(unused[0]["purchased_days"].toInt(), 30);
    // The paid month begins when the running one ends, which is also the phone's end once the
    // unused terms are given back.
    EXPECT_EQ(unused[0]["starts_on"].toString(), quote["ends_on_if_unused_refunded"].toString());
    // The upgrade's share is money without time: it adds no days, but 412 cents to the refund.
    EXPECT_EQ(unused[1]["purchased_days"].toInt(), 0);
    EXPECT_EQ(unused[1]["refund_cents"].toInteger(), 412);
    // The month's refund is taken from the quote instead of being fixed, so the check is that the
    // refund pays exactly what the quote promised.
    const qint64 back = unused[0]["refund_cents"].toInteger() + 412;

    const qint64 before = fetch(url, "GET", "/v1/billing/wallet", {}, token).json["balance_cents"].toInteger();
    const Fetched refunded = fetch(url, "POST", path, {{"scope", "unused"}}, token);
    ASSERT_EQ(refunded.status, 200);
    EXPECT_EQ(refunded.json["refunded_cents"].toInteger(), back);
    EXPECT_FALSE(refunded.json["subscription"]["auto_renew"].toBool(true));
    EXPECT_EQ(refunded.json["subscription"]["renews_on"].toString(), quote["ends_on_if_unused_refunded"].toString());
    EXPECT_EQ(fetch(url, "GET", "/v1/billing/wallet", {}, token).json["balance_cents"].toInteger(), before + back);
    const Fetched again = fetch(url, "POST", path, {{"scope", "unused"}}, token);
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.json["error"]["code"].toString(), "nothing_to_refund");
}

// The demo account's groups: "Work" in blue and "Testing" without a colour share a phone, and
// "Testing" still names a phone the account lacks.
TEST(StandinProcess, TheDemoSeedKeepsTheDemoAccountsGroups) {
    OwnStandin standin({"--port", "0", "--seed", QStringLiteral(QT_TESTCASE_SOURCEDIR "/../tools/standin/demo_seed.json")});
    const QUrl url(standin.firstLine().section(u' ', 2));
    ASSERT_TRUE(url.isValid()) << standin.errors().toStdString();
    const QString token =
        fetch(url, "POST", "/v1/auth/login", {{"email", demoEmail}, {"password", seedPassword}}).json.value("access_token").toString();
    const QJsonObject extras = fetch(url, "GET", "/v1/account/preferences", {}, token).json["extras"].toObject();
    const QJsonArray groups = extras["desktop_groups"].toArray();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0]["name"].toString(), "Work");
    EXPECT_EQ(groups[0]["color"].toString(), "blue");
    EXPECT_EQ(groups[0].toObject()["devices"].toArray().size(), 2);
    EXPECT_EQ(groups[1]["name"].toString(), "Testing");
    EXPECT_FALSE(groups[1].toObject().contains("color"));
    const QJsonArray devices = fetch(url, "GET", "/v1/devices?limit=100", {}, token).json.value("devices").toArray();
    // Gathered first so that the group's ids can be looked up in it; what is not found goes to
    // absent, where one id is expected.
    QSet<QString> listed;
    for (const QJsonValue& device : devices) listed.insert(device["id"].toString());
    QStringList absent;
    const QJsonArray testing = groups[1].toObject()["devices"].toArray();
    for (const QJsonValue& id : testing)
        if (!listed.contains(id.toString())) absent << id.toString();
    EXPECT_EQ(absent.size(), 1);
    bool shared = false;
    for (const QJsonValue& id : groups[0].toObject()["devices"].toArray()) shared = shared || testing.contains(id);
    EXPECT_TRUE(shared);
}

// A stand-in started again on its state file still knows the client's session, tokens, stream
// session and ticket, and what was changed on its phones.
TEST(StandinProcess, AStateFileCarriesSessionsAndChangesIntoTheNextRun) {
    QTemporaryDir folder;
    const QString statePath = folder.filePath("state.json");
    QString access;
    QString refresh;
    QString ticket;
    QString sessionId;
    QString online;
    {
        OwnStandin standin({"--port", "0", "--state", statePath});
        const QUrl url(standin.firstLine().section(u' ', 2));
        ASSERT_TRUE(url.isValid());
        const Fetched login = fetch(url, "POST", "/v1/auth/login", {{"email", demoEmail}, {"password", seedPassword}});
        ASSERT_EQ(login.status, 200);
        access = login.json.value("access_token").toString();
        refresh = login.json.value("refresh_token").toString();
        const Fetched phones = fetch(url, "GET", "/v1/devices", {}, access);
        // When several phones are online the last one wins; the test needs one that is running,
        // because opening a stream session is refused otherwise.
        for (const QJsonValue& phone : phones.json.value("devices").toArray()) {
            if (phone.toObject().value("state") == "online") online = phone.toObject().value("id").toString();
        }
        ASSERT_FALSE(online.isEmpty());
        ASSERT_EQ(fetch(url, "PATCH", "/v1/devices/" + online, {{"name", "Renamed"}}, access).status, 200);
        ASSERT_EQ(fetch(url, "PATCH", "/v1/devices/" + online + "/subscription", {{"auto_renew", false}, {"term", "quarter"}}, access)
                      .status,
                  200);
        const Fetched stream = fetch(url, "POST", "/v1/devices/" + online + "/sessions", {}, access);
        ASSERT_EQ(stream.status, 200);
        sessionId = stream.json.value("session_id").toString();
        ticket = stream.json.value("ticket").toString();
    }
    ASSERT_TRUE(QFile::exists(statePath));

    OwnStandin again({"--port", "0", "--state", statePath});
    const QUrl url(again.firstLine().section(u' ', 2));
    ASSERT_TRUE(url.isValid());
    // The access token from the first run is used here without a new sign-in; a 200 shows that the
    // session itself was carried over.
    const Fetched phones = fetch(url, "GET", "/v1/devices", {}, access);
    ASSERT_EQ(phones.status, 200);
    QStringList names;
    for (const QJsonValue& phone : phones.json.value("devices").toArray()) names << phone.toObject().value("name").toString();
    EXPECT_TRUE(names.contains("Renamed")) << names.join(", ").toStdString();
    const QJsonObject subscription = fetch(url, "GET", "/v1/devices/" + online, {}, access).json.value("subscription").toObject();
    EXPECT_FALSE(subscription.value("auto_renew").toBool(true));
    EXPECT_EQ(subscription.value("term").toString(), QStringLiteral("quarter"));
    // The ticket is re-issued for the same session, and the refresh token still turns.
    const Fetched reissued = fetch(url, "POST", "/v1/sessions/" + sessionId + "/ticket", {}, access);
    EXPECT_EQ(reissued.status, 200);
    EXPECT_NE(reissued.json.value("ticket").toString(), ticket);
    const Fetched renewed = fetch(url, "POST", "/v1/auth/refresh", {{"refresh_token", refresh}});
    EXPECT_EQ(renewed.status, 200);
    EXPECT_EQ(fetch(url, "DELETE", "/v1/sessions/" + sessionId, {}, access).status, 200);
    // Spent in this run, so refused in the next one too.
    EXPECT_EQ(fetch(url, "POST", "/v1/auth/refresh", {{"refresh_token", refresh}}).status, 401);
}

// What was paid survives a restart: the phone's paid period and price, the running term as it
// was paid, its terms paid ahead (extended by another term, then refunded) with the days that
// stay with it, and the wallet that paid.
TEST(StandinProcess, AStateFileCarriesPaidTimeAndTheWallet) {
    QTemporaryDir folder;
    const QString statePath = folder.filePath("state.json");
    QJsonObject owner = account("a@orvane.example");
    owner.insert("wallet_cents", 100000);
    const QJsonObject seed{
        {"settings", QJsonObject{{"start_ms", 0}}},
        {"accounts", QJsonArray{owner}},
        {"phones", QJsonArray{QJsonObject{{"id", "ph-a"}, {"owner", "a@orvane.example"}, {"plan", "pro"}, {"region", "US"},
                                          {"state", "online"}, {"term", "month"}, {"renews_in_days", 42},
                                          {"paid_ahead", QJsonArray{QJsonObject{{"term", "month"}},
                                                                    QJsonObject{{"upgrade_share_cents", 412}}}},
                                          {"days_not_refundable", 3}}}},
    };
    const QString seedPath = writeSeed(folder, seed);
    const QString phone = QStringLiteral("/v1/devices/ph-a");
    // All three runs get the same seed and state file, so from the second run on the state must
    // win over the seed; otherwise the seed's terms and wallet would come back.
    const QStringList arguments{"--port", "0", "--seed", seedPath, "--state", statePath};
    const auto signIn = [](const QUrl& url) {
        return fetch(url, "POST", "/v1/auth/login", {{"email", "a@orvane.example"}, {"password", "pw"}})
            .json.value("access_token")
            .toString();
    };
    // What a quote says of the time not yet started; the running term's share moves with the clock.
    const auto ahead = [&](const QUrl& url, const QString& token) {
        const QJsonObject quote = fetch(url, "GET", phone + "/subscription/refund", {}, token).json;
        const QJsonObject current = quote.value("current").toObject();
        // The result is compared as a whole between runs, so including the days left of the
        // running term would make two quotes from different moments differ.
        return QJsonObject{{"current_term", current.value("term")},
                           {"current_paid_cents", current.value("paid_cents")},
                           {"current_purchased_days", current.value("purchased_days")},
                           {"unused", quote.value("unused")},
                           {"unused_days_not_refundable", quote.value("unused_days_not_refundable")},
                           {"ends_on_if_unused_refunded", quote.value("ends_on_if_unused_refunded")}};
    };
    QJsonObject paid;
    QJsonObject extendedAhead;
    qint64 balance = -1;
    {
        OwnStandin standin(arguments);
        const QUrl url(standin.firstLine().section(u' ', 2));
        ASSERT_TRUE(url.isValid()) << standin.errors().toStdString();
        const QString token = signIn(url);
        const Fetched extended = fetch(url, "POST", phone + "/subscription/extend", {{"term", "week"}}, token);
        ASSERT_EQ(extended.status, 200);
        paid = extended.json.value("subscription").toObject();
        balance = fetch(url, "GET", "/v1/billing/wallet", {}, token).json.value("balance_cents").toInteger();
        extendedAhead = ahead(url, token);
        // A field missing from the quote could be missing in each run and still compare equal, so
        // these checks first make sure there is something to compare. The three unused entries are
        // the seed's month and upgrade share plus the week just bought.
        ASSERT_EQ(extendedAhead.value("current_term").toString(), "month");
        ASSERT_EQ(extendedAhead.value("unused").toArray().size(), 3);
        ASSERT_EQ(extendedAhead.value("unused_days_not_refundable").toInt(), 3);
    }
    QJsonObject refundedAhead;
    {
        OwnStandin again(arguments);
        const QUrl url(again.firstLine().section(u' ', 2));
        ASSERT_TRUE(url.isValid());
        const QString token = signIn(url);
        const QJsonObject subscription = fetch(url, "GET", phone, {}, token).json.value("subscription").toObject();
        // A field absent in both runs counts as equal, but one that appears or vanishes over the
        // restart fails.
        for (const char* field : {"renews_on", "price_cents", "term", "purchased_days", "retained_until"})
            EXPECT_EQ(subscription.value(QLatin1String(field)), paid.value(QLatin1String(field))) << field;
        EXPECT_EQ(fetch(url, "GET", "/v1/billing/wallet", {}, token).json.value("balance_cents").toInteger(), balance);
        EXPECT_EQ(ahead(url, token), extendedAhead);

        const Fetched refunded = fetch(url, "POST", phone + "/subscription/refund", {{"scope", "unused"}}, token);
        ASSERT_EQ(refunded.status, 200);
        // Balance and subscription are taken again after the refund and replace the earlier
        // values, as the third run is compared with this state.
        balance = fetch(url, "GET", "/v1/billing/wallet", {}, token).json.value("balance_cents").toInteger();
        paid = refunded.json.value("subscription").toObject();
        refundedAhead = ahead(url, token);
    }
    // Given back once: the next run neither lays the seed's terms out again nor pays them twice.
    OwnStandin last(arguments);
    const QUrl url(last.firstLine().section(u' ', 2));
    ASSERT_TRUE(url.isValid());
    const QString token = signIn(url);
    EXPECT_EQ(ahead(url, token), refundedAhead);
    EXPECT_EQ(fetch(url, "GET", phone, {}, token).json.value("subscription").toObject().value("renews_on"),
              paid.value("renews_on"));
    // With the terms gone, a second refund is turned down, and the balance read afterwards shows
    // it paid nothing.
    EXPECT_EQ(fetch(url, "POST", phone + "/subscription/refund", {{"scope", "unused"}}, token).status, 409);
    EXPECT_EQ(fetch(url, "GET", "/v1/billing/wallet", {}, token).json.value("balance_cents").toInteger(), balance);
}

TEST(StandinProcess, RefusesAStateFileThatIsNotJson) {
    QTemporaryDir folder;
    const QString statePath = folder.filePath("state.json");
    QFile file(statePath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not json");
    file.close();
    OwnStandin standin({"--port", "0", "--state", statePath});
    EXPECT_EQ(standin.exitCode(), 2);
    EXPECT_TRUE(standin.errors().contains("state file")) << standin.errors().toStdString();
    // Left as it was: nothing the user kept is overwritten.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "not json");
}

// With --wall-clock the control routes are served while time passes on its own.
TEST(StandinProcess, ControlRoutesCanRunOnTheWallClock) {
    OwnStandin standin({"--port", "0", "--control", "--wall-clock"});
    const QUrl url(standin.firstLine().section(u' ', 2));
    ASSERT_TRUE(url.isValid());
    // Advancing by 0 ms reads the clock without moving it. If two such answers differ, time has
    // passed by itself, which is what --wall-clock has to add to --control.
    const QString first = fetch(url, "POST", "/__standin/advance", {{"ms", 0}}).json.value("now").toString();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(test::waitUntil(
        [&] { return fetch(url, "POST", "/__standin/advance", {{"ms", 0}}).json.value("now").toString() != first; }));
}
