/*
 * Prepares the process for a fuzz target, cuts inputs into messages, and runs coroutines and
 * queued events to their end. The cutters return views into the caller's buffer, which must
 * outlive them; recordsOf() builds the form that records() reads.
 */
#include "fuzz_support.h"

#include "platform/host.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

void start(int* argc, char*** argv) {
    static QCoreApplication* application = nullptr;
    if (application) return;
    application = new QCoreApplication(*argc, *argv);
    // The product logs every dropped message; a run of millions would drown the fuzzer's own lines.
    qSetMessagePattern(QString());
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "qFatal: %s\n", qPrintable(message));
            std::abort();
        }
    });
    // Static, so the folder lasts as long as the process keeps using its path.
    static QTemporaryDir appData;
    require(appData.isValid(), "a scratch app-data folder");
    Host::setAppDataForTests(appData.path() + QStringLiteral("/RozorOdive"));
}

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "broken invariant: %s\n", what);
    std::abort();
}

QList<QByteArrayView> lines(QByteArrayView input) {
    QList<QByteArrayView> out;
    qsizetype from = 0;
    while (from < input.size()) {
        // "a\n\nb" gives "a", an empty line and "b"; a final line break adds no empty line.
        qsizetype end = input.indexOf('\n', from);
        if (end < 0) end = input.size();
        out.append(input.sliced(from, end - from));
        from = end + 1;
    }
    return out;
}

QList<QByteArrayView> records(QByteArrayView input) {
    QList<QByteArrayView> out;
    qsizetype at = 0;
    while (at + 2 <= input.size()) {
        const qsizetype length = qFromBigEndian<quint16>(input.data() + at);
        at += 2;
        // A length of 5 with 3 bytes left yields those 3. A single byte left over is dropped, as
        // the loop needs two for a length.
        const qsizetype taken = std::min(length, input.size() - at);
        out.append(input.sliced(at, taken));
        at += taken;
    }
    return out;
}

QByteArray recordsOf(const QList<QByteArray>& messages) {
    QByteArray out;
    for (const QByteArray& message : messages) {
        // Longer messages are cut to 65535 bytes, the most the prefix can state.
        const quint16 length = quint16(std::min<qsizetype>(message.size(), 0xffff));
        char prefix[2];
        qToBigEndian(length, prefix);
        out.append(prefix, 2);
        out.append(message.constData(), length);
    }
    return out;
}

QString text(QByteArrayView bytes) { return QString::fromUtf8(bytes); }

void finish(QCoro::Task<> task) {
    try {
        QCoro::waitFor(std::move(task));
    } catch (const DecodingFault&) {
    }
}

void drainEvents() {
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Sent explicitly, because processEvents() does not carry out deferred deletes by itself.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace fuzz
