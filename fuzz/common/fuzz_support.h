#pragma once

// What every fuzz target shares: the process set-up, the check that turns a broken invariant
// into a finding, the ways an input is cut into messages, and waiting for the product's
// coroutines without a network.

#include "records/wire_rules.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstddef>
#include <cstdint>

namespace fuzz {

// Once per process, from LLVMFuzzerInitialize: the application object (the product's timers,
// sockets and deferred deletes need one) and an app-data folder of the run's own, so nothing
// is read from or written to the user's.
void start(int* argc, char*** argv);

// A broken invariant is a finding: the run stops with `what` on stderr.
void require(bool holds, const char* what);

// Runs `read`; a DecodingFault is an accepted answer to bad input, anything else escapes.
template <class F>
void survive(F&& read) {
    try {
        (void)read();
    } catch (const DecodingFault&) {
    }
}

// The fuzzer's buffer as bytes, without a copy: a read past its end is caught.
inline QByteArray bytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Text frames: one message per line (compact JSON holds no raw line break), the last one
// without a line break too.
QList<QByteArrayView> lines(QByteArrayView input);

// Binary messages: each a big-endian 16-bit length and that many bytes; a last message that
// is cut short keeps what there is.
QList<QByteArrayView> records(QByteArrayView input);
// The opposite, for writing seeds and regression inputs.
QByteArray recordsOf(const QList<QByteArray>& messages);

// Text as a websocket delivers it: UTF-8, a malformed sequence replaced.
QString text(QByteArrayView bytes);

// Runs the event loop until `task` ends; what it threw other than a DecodingFault escapes.
// A task that never ends is a hang, which libFuzzer's time limit reports.
void finish(QCoro::Task<> task);
// Handles what is queued (posted events and deferred deletes), a few rounds, so that what
// one event queues is handled too.
void drainEvents();

}  // namespace fuzz
