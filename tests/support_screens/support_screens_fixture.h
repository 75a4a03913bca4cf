#pragma once

#include "settings_pages_fixture.h"

#include "state/support_area.h"
#include "support/support_ticket_list.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

namespace test {

inline const QString ticketsPath = QStringLiteral("/v1/support/tickets");

// One ticket as the service sends it: "t-<n>", "Ticket <n>", open and about nothing unless
// `change` says otherwise.
inline QJsonObject wireTicket(int n, const std::function<void(QJsonObject&)>& change = {}) {
    QJsonObject ticket{{"id", QStringLiteral("t-%1").arg(n)},
                       {"number", n},
                       {"subject", QStringLiteral("Ticket %1").arg(n)},
                       {"status", "open"},
                       {"category", "other"},
                       {"unread", false}};
    if (change) change(ticket);
    return ticket;
}

// The support screens for the signed-in demo account, the ticket list answered as each test
// scripts it.
class SupportScreensTest : public SettingsPageTest {
protected:
    void SetUp() override {
        SettingsPageTest::SetUp();
        signIn(demoEmail);
        ASSERT_TRUE(waitUntil([&] { return state.support().supportTicketsLoaded(); }, promptPatience));
    }
    static QJsonArray tickets(int count, const std::function<void(int, QJsonObject&)>& change = {}) {
        QJsonArray out;
        for (int n = 1; n <= count; ++n) out.append(wireTicket(n, [&](QJsonObject& t) {
            if (change) change(n, t);
        }));
        return out;
    }
    // The next list load answers `list`.
    static void answerTickets(const QJsonArray& list) {
        standin().script("GET", ticketsPath, QJsonArray{QJsonObject{{"status", 200}, {"body", QJsonObject{{"tickets", list}}}}});
    }
    // Opens `Page` after scripting its load, and waits until the load has come back.
    template <typename Page>
    Page* openWith(const QJsonArray& list) {
        answerTickets(list);
        const int before = state.support().supportRevision();
        Page* shown = open<Page>();
        EXPECT_TRUE(waitUntil([&] { return state.support().supportRevision() > before; }, promptPatience));
        drainEvents();
        return shown;
    }
};

}  // namespace test
