/*
 * Presents preamble, file and epilogue as one continuous range of bytes, where the read position
 * alone decides which part supplies the next ones. Both ends are built in memory by the
 * constructor; file bytes are pulled from the source only as reads reach them.
 */
#include "api/multipart_body.h"

#include "util/clock.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cstring>

QByteArray MultipartBody::newBoundary() {
    return "----rozorodive" + QByteArray::number(Clock::current().nowMs() * 1000) +
           QByteArray::number(QRandomGenerator::global()->generate());
}

// A bare quote would end the quoted parameter early, and a line break would start a new header
// line.
QString MultipartBody::headerSafe(QString text) {
    text.replace(u'"', QLatin1String("%22"));
    text.remove(u'\r');
    text.remove(u'\n');
    return text;
}

QByteArray MultipartBody::preamble(const Form& form) {
    const QByteArray open = "--" + form.boundary + "\r\n";
    const auto quoted = [](const QString& text) { return '"' + headerSafe(text).toUtf8() + '"'; };
    QByteArray out;
    for (const auto& [name, value] : form.fields) {
        out += open + "Content-Disposition: form-data; name=" + quoted(name) + "\r\n\r\n";
        out += headerSafe(value).toUtf8() + "\r\n";
    }
    out += open + "Content-Disposition: form-data; name=" + quoted(form.fileField) + "; filename=" +
           quoted(form.fileName) + "\r\n";
    out += "Content-Type: " + headerSafe(form.contentType).toUtf8() + "\r\n\r\n";
    return out;
}

// The leading line break ends the file's data, which has none of its own. For boundary "B" this is
// "--B--" between two line breaks, 9 bytes in all.
QByteArray MultipartBody::epilogue(const QByteArray& boundary) { return "\r\n--" + boundary + "--\r\n"; }

// A null source is accepted here; it fails only once a read reaches the file's bytes.
MultipartBody::MultipartBody(const Form& form, std::unique_ptr<QIODevice> source, qint64 sourceSize,
                             std::function<bool()> stop)
    : preamble_(preamble(form)),
      epilogue_(epilogue(form.boundary)),
      source_(std::move(source)),
      sourceSize_(sourceSize),
      stop_(std::move(stop)) {
    // Unbuffered: QIODevice would otherwise read ahead into a buffer of its own.
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

MultipartBody::~MultipartBody() = default;

qint64 MultipartBody::readData(char* data, qint64 maxSize) {
    if (stop_ && stop_()) {
        setErrorString(QStringLiteral("the upload was cancelled"));
        return -1;
    }
    const qint64 head = preamble_.size();
    qint64 at = pos();
    qint64 done = 0;
    // One read may cross parts: with a 200-byte preamble, 300 bytes asked at position 150 take 50
    // from the preamble, then up to 250 from the source.
    while (done < maxSize && at < size()) {
        qint64 n = 0;
        if (at < head) {
            n = std::min(maxSize - done, head - at);
            std::memcpy(data + done, preamble_.constData() + at, size_t(n));
        } else if (at < head + sourceSize_) {
            n = readSource(data + done, at - head, maxSize - done);
            // Bytes already copied in this call are delivered first; the next read starts at the
            // offset that failed and tries the source again.
            if (n < 0) return done > 0 ? done : -1;
        } else {
            const qint64 offset = at - head - sourceSize_;
            n = std::min(maxSize - done, epilogue_.size() - offset);
            std::memcpy(data + done, epilogue_.constData() + offset, size_t(n));
        }
        at += n;
        done += n;
    }
    return done;
}

// Fewer bytes than announced, or more, would send a body of the wrong length: the read fails
// and the transport gives up on the request.
qint64 MultipartBody::readSource(char* data, qint64 offset, qint64 maxSize) {
    if (!source_) {
        setErrorString(QStringLiteral("the file could not be opened"));
        return -1;
    }
    // Qt rewinds the body when it sends it again; a sequential source cannot follow.
    if (sourceAt_ != offset) {
        if (source_->isSequential() || !source_->seek(offset)) {
            setErrorString(QStringLiteral("the file could not be read again"));
            return -1;
        }
        sourceAt_ = offset;
    }
    // The cap keeps surplus file bytes out of the epilogue's place.
    const qint64 n = source_->read(data, std::min(maxSize, sourceSize_ - offset));
    if (n > 0) sourceAt_ += n;
    // Zero must fail too, or the loop in `readData` would spin without advancing.
    if (n <= 0) {
        setErrorString(QStringLiteral("the file ended before its announced size"));
        return -1;
    }
    // Checked only when the last announced byte arrives: for 1000 bytes, reading 100 at offset 900
    // gets here, and anything still available fails the read.
    if (offset + n == sourceSize_ && !source_->atEnd() && source_->bytesAvailable() > 0) {
        setErrorString(QStringLiteral("the file is larger than its announced size"));
        return -1;
    }
    return n;
}
