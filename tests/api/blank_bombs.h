#pragma once

#include "support/scripted_server.h"

#include <QByteArray>

#include <brotli/encode.h>

#include <algorithm>

namespace test {

// Compressed bodies that decode to `size` blanks, built without holding the plain bytes.

// One gzip member per MiB, one after another: a valid body of a few kilobytes.
inline QByteArray gzipBlanks(qint64 size) {
    constexpr qint64 step = qint64(1) << 20;
    const QByteArray whole = ScriptedServer::gzip(QByteArray(step, ' '));
    QByteArray out;
    for (; size >= step; size -= step) out += whole;
    if (size > 0) out += ScriptedServer::gzip(QByteArray(size, ' '));
    return out;
}

inline QByteArray brotliBlanks(qint64 size) {
    BrotliEncoderState* encoder = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
    BrotliEncoderSetParameter(encoder, BROTLI_PARAM_QUALITY, 1);
    const QByteArray block(qint64(1) << 20, ' ');
    QByteArray out;
    uint8_t buffer[1 << 16];
    for (bool last = false; !last;) {
        const qint64 take = std::min<qint64>(size, block.size());
        size -= take;
        last = size == 0;
        size_t availableIn = static_cast<size_t>(take);
        auto next = reinterpret_cast<const uint8_t*>(block.constData());
        do {
            size_t availableOut = sizeof buffer;
            uint8_t* target = buffer;
            BrotliEncoderCompressStream(encoder, last ? BROTLI_OPERATION_FINISH : BROTLI_OPERATION_PROCESS,
                                        &availableIn, &next, &availableOut, &target, nullptr);
            out.append(reinterpret_cast<const char*>(buffer), qsizetype(sizeof buffer - availableOut));
        } while (availableIn > 0 || BrotliEncoderHasMoreOutput(encoder) || (last && !BrotliEncoderIsFinished(encoder)));
    }
    BrotliEncoderDestroyInstance(encoder);
    return out;
}

}  // namespace test
