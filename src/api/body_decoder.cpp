/*
 * Decodes a gzip or brotli body that arrives in pieces, holding the decoder's state between calls.
 * feed() sends each piece to inflate() or unbrotli(), which grow their output in fixed steps and
 * report every step to count(), where the size limit is enforced. The caller runs finish() after
 * the last piece, because only then can a stream that stopped halfway be told from one still
 * arriving.
 */
#include "api/body_decoder.h"

#include <brotli/decode.h>
#include <zlib.h>

#include <stdexcept>

namespace {
// The limit is checked after each step, so output passes it by at most this much before decoding
// stops.
constexpr qsizetype outputStep = 64 * 1024;
}

struct BodyDecoder::State {
    Kind kind;
    z_stream zlib{};
    BrotliDecoderState* brotli = nullptr;
    // Set by the first piece that is not empty; finish() accepts a body that never set it.
    bool fed = false;
    // True while the input so far stops exactly at the end of a stream.
    bool ended = false;
    // Total over all pieces and all gzip members; resetting zlib for a new member does not reset
    // it.
    qint64 produced = 0;

    explicit State(Kind k) : kind(k) {
        if (kind == Kind::gzip) {
            // 16 + 15: a gzip wrapper around the largest deflate window.
            if (inflateInit2(&zlib, 16 + MAX_WBITS) != Z_OK) throw std::runtime_error("gzip decoder unavailable");
        } else {
            brotli = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
            if (!brotli) throw std::runtime_error("brotli decoder unavailable");
        }
    }
    ~State() {
        // Only the decoder that `kind` names was set up, so only that one may be released.
        if (kind == Kind::gzip) {
            inflateEnd(&zlib);
        } else {
            BrotliDecoderDestroyInstance(brotli);
        }
    }

    void count(qsizetype bytes) {
        produced += bytes;
        if (produced > maxDecodedBytes) throw std::runtime_error("the decoded body is larger than 64 MiB");
    }

    QByteArray inflate(const QByteArray& bytes) {
        QByteArray out;
        // zlib takes a non-const pointer but does not write to its input. The loop runs until all
        // of it is consumed, so no later call needs `bytes`.
        zlib.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
        zlib.avail_in = static_cast<uInt>(bytes.size());
        while (zlib.avail_in > 0) {
            // Input left after a finished member, in this piece or a later one, is read as another
            // member, so trailing junk fails as corrupt.
            if (ended) {
                // Concatenated gzip members make one valid body.
                if (inflateReset(&zlib) != Z_OK) throw std::runtime_error("gzip body is corrupt");
                ended = false;
            }
            const qsizetype at = out.size();
            out.resize(at + outputStep);
            zlib.next_out = reinterpret_cast<Bytef*>(out.data() + at);
            zlib.avail_out = static_cast<uInt>(outputStep);
            const int result = ::inflate(&zlib, Z_NO_FLUSH);
            // Cuts off the unused room: with 60000 of the 65536 bytes still free, 5536 are kept.
            out.resize(at + outputStep - static_cast<qsizetype>(zlib.avail_out));
            count(out.size() - at);
            if (result == Z_STREAM_END) {
                ended = true;
            } else if (result != Z_OK && !(result == Z_BUF_ERROR && zlib.avail_in == 0)) {
                throw std::runtime_error("gzip body is corrupt");
            }
        }
        return out;
    }

    QByteArray unbrotli(const QByteArray& bytes) {
        QByteArray out;
        size_t availableIn = static_cast<size_t>(bytes.size());
        auto next = reinterpret_cast<const uint8_t*>(bytes.constData());
        for (;;) {
            const qsizetype at = out.size();
            out.resize(at + outputStep);
            size_t availableOut = static_cast<size_t>(outputStep);
            // Taken after the resize, which may have moved the buffer.
            auto target = reinterpret_cast<uint8_t*>(out.data() + at);
            const auto result = BrotliDecoderDecompressStream(brotli, &availableIn, &next, &availableOut, &target, nullptr);
            out.resize(at + outputStep - static_cast<qsizetype>(availableOut));
            count(out.size() - at);
            if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
            if (result == BROTLI_DECODER_RESULT_ERROR) throw std::runtime_error("brotli body is corrupt");
            if (result == BROTLI_DECODER_RESULT_SUCCESS) {
                if (availableIn > 0) throw std::runtime_error("brotli body has trailing bytes");
                ended = true;
            }
            // Reached at the end of the stream and also when the decoder wants more input; in the
            // second case `ended` stays false and the next piece carries on.
            return out;
        }
    }
};

BodyDecoder::BodyDecoder(Kind kind) : state_(std::make_unique<State>(kind)) {}

BodyDecoder::~BodyDecoder() = default;

QByteArray BodyDecoder::feed(const QByteArray& bytes) {
    if (bytes.isEmpty()) return {};
    state_->fed = true;
    return state_->kind == Kind::gzip ? state_->inflate(bytes) : state_->unbrotli(bytes);
}

// A second gzip member clears `ended` when it starts, so a body cut off inside it fails here too.
void BodyDecoder::finish() const {
    // An empty body is no stream at all, which some servers label with an encoding anyway.
    if (state_->fed && !state_->ended) throw std::runtime_error("the encoded body ended early");
}
