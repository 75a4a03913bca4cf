/*
 * Plays a websocket's peer in memory, so a connection can be driven without a network. The
 * connector hands out a socket at once, and deliver() turns each harness message into a received
 * frame, a close or a break. Whichever way the socket ends, ended_ is set before done() is
 * emitted, and later closes and messages have no effect.
 */
#include "fuzz_socket.h"

#include "fuzz_support.h"

#include <QtEndian>

namespace fuzz {

std::function<QCoro::Task<std::unique_ptr<AppSocket>>(QString)> FuzzSocket::connector(QPointer<FuzzSocket>& latest) {
    return [&latest](QString) -> QCoro::Task<std::unique_ptr<AppSocket>> {
        auto socket = std::make_unique<FuzzSocket>();
        latest = socket.get();
        co_return socket;
    };
}

QCoro::Task<> FuzzSocket::close(std::optional<int> code, std::optional<QString> reason) {
    if (!ended_) {
        // A close the client starts comes back from the peer with the same code.
        closeCode_ = code.value_or(1005);
        closeReason_ = reason;
        end();
    }
    co_return;
}

void FuzzSocket::deliver(QByteArrayView message) {
    if (ended_) return;
    if (message.startsWith('\x01')) {
        emit binaryReceived(message.sliced(1).toByteArray());
    } else if (message.startsWith('\x02')) {
        const QByteArrayView rest = message.sliced(1);
        if (rest.size() >= 2) {
            // Bytes 0x03 0xE8 followed by "bye" give code 1000 and reason "bye"; with fewer than
            // two bytes both stay unset.
            const int code = qFromBigEndian<quint16>(rest.data());
            if (code != 0) closeCode_ = code;
            if (code != 0) closeReason_ = text(rest.sliced(2));
        }
        end();
    } else if (message.startsWith('\x03')) {
        ended_ = true;
        emit failed(1, text(message.sliced(1)));
        emit done();
    } else {
        emit textReceived(text(message));
    }
}

void FuzzSocket::end() {
    ended_ = true;
    emit done();
}

}  // namespace fuzz
