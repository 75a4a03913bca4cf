// Uploads a 200 MB file to a loopback sink and reports the process's peak memory, to show
// that an upload streams from disk instead of holding the file. Run by hand:
//   build/bench/bench_upload_stream [megabytes]

#include "peak_memory.h"

#include "api/api_config.h"
#include "api/api_exception.h"
#include "api/rozorodive_api.h"
#include "api/transfer_control.h"
#include "api/upload_source.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Reads each request and throws its body away as it arrives, then answers {}.
class Sink : public QObject {
public:
    Sink() {
        // Port 0 lets the system pick a free port, so `url()` is meaningful only after this call.
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so all are taken.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                // `head` and `left` belong to one connection and live as long as its handler.
                // `left` is -1 while a request's head is being read, then counts the body bytes
                // still to come.
                auto head = std::make_shared<QByteArray>();
                auto left = std::make_shared<qint64>(-1);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head, left] {
                    // Drains the buffer fully, because `readyRead` isn't emitted again for bytes
                    // that already arrived.
                    while (socket->bytesAvailable() > 0) {
                        if (*left < 0) {
                            *head += socket->read(4096);
                            // Searches all the bytes gathered so far, so a blank line split
                            // between two reads is still found.
                            const qsizetype end = head->indexOf("\r\n\r\n");
                            if (end < 0) continue;
                            const qsizetype at = head->toLower().indexOf("content-length:");
                            // 15 is the length of "content-length:"; from "content-length: 20"
                            // this cuts " 20", trimmed to 20.
                            const qint64 length = head->mid(at + 15, head->indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                            *left = length - (head->size() - end - 4);
                            // The read that ends the head may already hold body bytes: 4,096 bytes
                            // with the blank line at 300 leave 4,096 - 300 - 4 = 3,792.
                            received_ += head->size() - end - 4;
                            head->clear();
                        } else {
                            // Never reads past the current body, and at most 64 KiB at a time, so
                            // the sink adds little to the memory measured in this same process.
                            const QByteArray piece = socket->read(std::min<qint64>(*left, 1 << 16));
                            *left -= piece.size();
                            received_ += piece.size();
                        }
                        // Also reached straight from the head when the whole body came with it.
                        // Setting `left` back to -1 readies the connection for another request.
                        if (*left == 0) {
                            socket->write("HTTP/1.1 200 OK\r\ncontent-type: application/json\r\ncontent-length: 2\r\n\r\n{}");
                            *left = -1;
                        }
                    }
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    qint64 received() const { return received_; }

private:
    QTcpServer server_;
    qint64 received_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200;
    // A shift by 20 turns MiB into bytes: 200 becomes 209,715,200.
    const qint64 size = megabytes << 20;

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("upload.bin"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.resize(size);   // sparse: the disk holds no data, the reads still deliver every byte
    }

    Sink sink;
    // Set before the API object is made, and after the sink listens, since the address needs its
    // port.
    ApiConfig::setBaseUrlOverride(sink.url());
    RozorOdiveApi api;
    auto control = std::make_shared<TransferControl>();
    qint64 reports = 0;
    control->onProgress = [&reports](qint64, qint64) { ++reports; };

    // Taken after the setup, so a later rise in the peak comes from the upload.
    const long before = peakKiB();
    QElapsedTimer clock;
    clock.start();
    try {
        // Runs the event loop while waiting, which also lets the sink answer on this thread.
        QCoro::waitFor(api.installApk(QStringLiteral("bench"), control, UploadSource::file(path)));
    } catch (const ApiException& error) {
        std::fprintf(stderr, "upload failed: %s\n", qPrintable(error.toString()));
        return 1;
    }
    const double seconds = clock.elapsed() / 1000.0;
    std::printf("uploaded %lld MiB in %.2f s (%.0f MiB/s), %lld progress reports, %lld body bytes received\n",
                static_cast<long long>(megabytes), seconds, megabytes / seconds, static_cast<long long>(reports),
                static_cast<long long>(sink.received()));
    std::printf("peak RSS: %ld KiB before the upload, %ld KiB after (file %lld KiB)\n", before, peakKiB(),
                static_cast<long long>(size >> 10));
    return 0;
}
