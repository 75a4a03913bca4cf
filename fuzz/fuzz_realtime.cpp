// The account's realtime channel as the application reads it, from the socket to the state.
// The input's first line is the account's phones as the service details them (a JSON list of
// phone detail answers); every further line is one frame on the channel's socket (binary
// frames, the service's close and a broken socket as FuzzSocket::deliver says; a line starting
// with 0x04 moves the clock by the next two bytes in milliseconds). The channel decodes,
// drops stale and repeated events and reconnects after a close or an unreadable frame (the
// harness moves the clock past the backoff); each fresh event is applied to a signed-in
// application state whose service requests fail at once, as with no network. What the
// screens read of the phones afterwards must hold its ranges.

#include "fuzz_socket.h"
#include "fuzz_support.h"

#include "api/rozorodive_api.h"
#include "auth/in_memory_token_store.h"
#include "records/api_device_detail.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "stream/realtime_socket_channel.h"
#include "support/test_clock.h"
#include "util/fmt.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

#include <chrono>
#include <cmath>
#include <cstdint>

using fuzz::FuzzSocket;
using fuzz::require;
using namespace std::chrono_literals;

namespace {

constexpr char advanceClock = '\x04';

void listPhones(PhonesArea& phones, QByteArrayView line) {
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray());
    for (const QJsonValue& detail : document.array()) {
        if (!detail.isObject()) continue;
        fuzz::survive([&] {
            const ApiDeviceDetail answer(detail.toObject());
            return phones.upsert(answer.device(), answer.subscription()).id;
        });
    }
}

// What the phone list, the phone page and the set-up screen read.
void checkPhones(const PhonesArea& phones) {
    for (const RozorOdive& phone : phones.devices()) {
        if (const std::optional<int> percent = phone.setUpPercent())
            require(*percent >= 0 && *percent <= 100, "a set-up percentage is 0 to 100");
        const double fraction = phone.storageFraction();
        require(!std::isnan(fraction), "a storage fraction is a number");
        require(!Fmt::storageSpaced(phone.storageUsedGb, phone.plan.storageGb).isEmpty(), "storage has words");
    }
    for (const FrameDiagnosis& diagnosis : phones.frameDiagnoses()) {
        require(!diagnosis.label().isEmpty(), "a frame diagnosis has a label");
        (void)diagnosis.explanation();
    }
}

QCoro::Task<std::optional<QString>> token(bool) { co_return QStringLiteral("at-fuzz"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QList<QByteArrayView> lines = fuzz::lines(fuzz::bytes(data, size));
    TestClock clock;
    QPointer<FuzzSocket> socket;
    {
        RozorOdiveApi api(std::make_unique<InMemoryTokenStore>());
        QCoro::waitFor(api.tokenStore().write(AuthTokens{QStringLiteral("at-fuzz"), QStringLiteral("rt-fuzz"), QStringLiteral("acc-1")}));
        api.closeRequests();
        AppState state(api);
        require(QCoro::waitFor(state.tryRestore()) && state.active(), "the stored session is restored");
        if (!lines.isEmpty()) listPhones(state.phones(), lines.first());

        RealtimeChannel::Handlers handlers;
        handlers.token = &token;
        RealtimeSocketChannel channel(std::move(handlers), clock, [](int low, int) { return low; });
        channel.connector = FuzzSocket::connector(socket);
        QObject::connect(&channel, &RealtimeChannel::eventReceived, &state,
                         [&state](const RealtimeEvent& event) { state.handleRealtimeEvent(event); });
        QCoro::Task<> running = channel.connect();

        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArrayView line = lines[i];
            if (line.startsWith(advanceClock)) {
                const int ms = line.size() >= 3 ? qFromBigEndian<quint16>(line.data() + 1) : 1000;
                clock.advance(std::chrono::milliseconds(ms));
                continue;
            }
            // After a close the channel waits its backoff, at most 30 s and the jitter.
            if (!socket || socket->ended()) clock.advance(RealtimeSocketChannel::longestWait + 250ms);
            if (!socket || socket->ended()) break;
            socket->deliver(line);
            checkPhones(state.phones());
        }

        fuzz::finish(channel.dispose());
        fuzz::finish(std::move(running));
        state.dispose();
        fuzz::drainEvents();
    }
    fuzz::drainEvents();
    return 0;
}
