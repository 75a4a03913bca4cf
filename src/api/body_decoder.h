#pragma once

#include <QByteArray>

#include <memory>

// Undoes a gzip or brotli content encoding piece by piece, as the body arrives.
class BodyDecoder {
public:
    enum class Kind { gzip, brotli };

    // The most a body may decode to. Service answers are a small fraction of it; a few
    // kilobytes of gzip can claim gigabytes, so decoding stops as soon as this is passed.
    static constexpr qint64 maxDecodedBytes = qint64(64) << 20;

    explicit BodyDecoder(Kind kind);
    ~BodyDecoder();
    BodyDecoder(const BodyDecoder&) = delete;
    BodyDecoder& operator=(const BodyDecoder&) = delete;

    // The plain bytes that `bytes` completes; throws std::runtime_error on corrupt input and
    // once the plain bytes so far pass maxDecodedBytes.
    QByteArray feed(const QByteArray& bytes);
    // Throws std::runtime_error when the encoded stream began but has not ended.
    void finish() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
