#include "bare_on_x.h"

#include "bare_receiver.h"
#include "x_input.h"
#include "x_picture.h"

#include "records/api_stream_session.h"
#include "stream/gateway_connection.h"
#include "support/run_task.h"
#include "util/detach.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

constexpr auto bareLimit = 30s;
const QString shownArea = QStringLiteral("bare receiver on X");

// The event loop runs meanwhile: the gateway's socket and the caller's own work go on.
void pass(std::chrono::milliseconds span) { test::waitUntil([] { return false; }, span); }

}  // namespace

QString BareOnX::showCostSummary() const {
    const QString way = sharedMemory ? QStringLiteral("through shared memory") : QStringLiteral("with plain PutImage");
    if (showCosts.isEmpty()) return QStringLiteral("show cost per picture: none shown (%1)").arg(way);
    const StampAges costs{showCosts, 0};
    return QStringLiteral("show cost per picture: median %1 ms, 95th percentile %2 ms, greatest %3 ms (%4 pictures, %5)")
        .arg(costs.median(), 0, 'f', 2)
        .arg(costs.percentile95(), 0, 'f', 2)
        .arg(*std::max_element(showCosts.begin(), showCosts.end()), 0, 'f', 2)
        .arg(showCosts.size())
        .arg(way);
}

BareOnX measureBareOnX(const QString& display, const ApiStreamSession& stream, QSize size, std::chrono::milliseconds settle,
                       std::chrono::milliseconds span) {
    BareOnX result;
    XInput input(display);
    GatewayConnection connection;
    {
        XPicture shown(display, size);
        if (!shown.usable() || !input.usable()) {
            result.problem = QStringLiteral("no usable X server at ") + display;
            return result;
        }
        BareReceiver receiver(&shown);
        const auto showing = [&] { return recentPicture(input.pixelsOf(shown.window())).has_value(); };
        if (connectBare(stream, connection, receiver) && test::waitUntil(showing, bareLimit)) {
            pass(settle);
            receiver.showCosts();
            result.read = readStampAges(input, shown.window(), span, [] { QCoreApplication::processEvents(); });
            result.showCosts = receiver.showCosts();
            result.sharedMemory = shown.sharedMemory();
        } else {
            result.problem = QStringLiteral("the bare receiver showed no picture with a recent stamp");
        }
    }   // the receiver's pipeline ends before the window it draws into; the window is gone on return
    detach(connection.dispose(), shownArea);
    pass(500ms);
    return result;
}
