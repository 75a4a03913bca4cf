#pragma once

#include "account_settings.h"
#include "accounts.h"
#include "catalogue.h"
#include "content_desk.h"
#include "control.h"
#include "device_logins.h"
#include "federated_sign_in.h"
#include "google_oauth.h"
#include "invoices.h"
#include "phone_files.h"
#include "phone_metrics.h"
#include "notification_desk.h"
#include "payments.h"
#include "phones.h"
#include "realtime_hub.h"
#include "release_desk.h"
#include "router.h"
#include "seed.h"
#include "standin_clock.h"
#include "standin_settings.h"
#include "stream_gateway.h"
#include "stream_sessions.h"
#include "support_desk.h"
#include "token_book.h"

#include <QHttpServer>
#include <QObject>

#include <memory>

class QHttpServerRequest;
class QHttpServerResponder;

// The stand-in service on 127.0.0.1: the REST routes under /v1/, the realtime channel at
// "/v1" and the stream gateway at "/v1/connect" on the same port, Google's sign-in pages and
// token endpoint under /google/ and, with control on, the test routes under /__standin/.
class StandinServer : public QObject {
    Q_OBJECT
public:
    // Throws std::runtime_error when the seed cannot be used. With control on, the clock stands
    // still unless `wallClock` keeps it on the wall clock (a run of the real program under test).
    StandinServer(Seed seed, bool control, bool wallClock = false, QObject* parent = nullptr);

    // Port 0 picks a free one. Gives the port, or 0 when it cannot listen.
    quint16 listen(quint16 port);
    // Every line about a request goes to stderr when this is on.
    void setVerbose(bool verbose) { verbose_ = verbose; }

    // Back to the seed: accounts, phones, sessions, tokens, timers, scripts and the log; the
    // clock restarts at `atMs` when given, else at the wall clock's time.
    void reset(std::optional<qint64> atMs = std::nullopt);

    // Keeps sign-in sessions, tokens, stream sessions and tickets, and phone changes in `path`:
    // read now when it exists, written whenever they change, so that a stand-in started again
    // on the file still knows its clients. Throws std::runtime_error for a file it cannot use.
    void keepStateIn(const QString& path);

private:
    void serve(const QHttpServerRequest& request, QHttpServerResponder&& responder);
    Reply answer(Request& request, const Router& router, bool service);
    void onWebSocket();
    QJsonObject configure(const QJsonObject& settings);
    QJsonObject state() const;
    void saveState();

    Seed seed_;
    bool verbose_ = false;
    StandinSettings settings_;
    StandinClock clock_;
    TokenBook tokens_;
    Accounts accounts_;
    GoogleOAuth google_;
    FederatedSignIn federated_;
    AccountSettings accountSettings_{settings_};
    ReleaseDesk releases_;
    ContentDesk content_{clock_};
    NotificationDesk notifications_;
    DeviceLogins logins_;
    Catalogue catalogue_;
    Phones phones_;
    PhoneFiles files_{phones_, clock_};
    Payments payments_;
    Invoices invoices_{clock_, settings_};
    SupportDesk support_;
    StreamSessions streams_;
    RealtimeHub hub_;
    PhoneMetrics metrics_;
    StreamGateway gateway_;
    std::unique_ptr<Control> control_;
    Router service_;
    Router controlRoutes_;
    QHttpServer http_;
    QString statePath_;
    QByteArray savedState_;   // what the state file holds, to write it only on change
    int serving_ = 0;          // service requests received and not yet answered
    quint64 servingEpoch_ = 0;   // raised by reset: answers to earlier requests no longer count
};
