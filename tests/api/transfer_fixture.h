#pragma once

#include "api/transfer_control.h"
#include "api/upload_source.h"

#include "pipeline_fixture.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <memory>

namespace test {

// One part of a recorded multipart body.
struct FormPart {
    QByteArray head;
    QByteArray content;
};

// The parts of a multipart/form-data request, split at the boundary its content type names;
// empty when the body does not close with that boundary.
inline QList<FormPart> formParts(const RecordedRequest& request) {
    const QByteArray type = request.header("content-type");
    const QByteArray delimiter = "--" + type.mid(type.indexOf("boundary=") + 9);
    const QByteArray& body = request.body;
    if (!body.startsWith(delimiter) || !body.endsWith("\r\n" + delimiter + "--\r\n")) return {};
    QList<FormPart> parts;
    qsizetype at = 0;
    while (body.mid(at + delimiter.size(), 2) == "\r\n") {
        const qsizetype start = at + delimiter.size() + 2;
        const qsizetype next = body.indexOf("\r\n" + delimiter, start);
        const QByteArray piece = body.mid(start, next - start);
        const qsizetype split = piece.indexOf("\r\n\r\n");
        parts.append({piece.left(split), piece.mid(split + 4)});
        at = next + 2;
    }
    return parts;
}

// One progress report: (bytes done, bytes total).
using Step = std::pair<qint64, qint64>;

// Every progress report of a transfer, in order.
struct ProgressLog {
    QList<Step> steps;

    std::shared_ptr<TransferControl> control() {
        auto made = std::make_shared<TransferControl>();
        made->onProgress = [this](qint64 done, qint64 total) { steps.append({done, total}); };
        return made;
    }
};

// A client of a scripted server, with a signed-in session whose token is never stale by time.
class TransferTest : public PipelineTest {
protected:
    void SetUp() override {
        PipelineTest::SetUp();
        identify();
        run(api.adopt(AuthTokens{QStringLiteral("at_1"), QStringLiteral("rt_1"), std::nullopt}));
    }

    // A real file of `size` bytes in a temporary folder, each byte its offset modulo 251.
    QString fileOf(qint64 size, const QString& name = QStringLiteral("photo.bin")) {
        const QString path = folder.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QByteArray bytes(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i) bytes[i] = char(i % 251);
        file.write(bytes);
        return path;
    }

    // A file of `size` bytes that takes no room: zeros read from a hole.
    QString sparseFileOf(qint64 size) {
        const QString path = folder.filePath(QStringLiteral("sparse.bin"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.resize(size);
        return path;
    }

    template <typename T>
    static std::optional<ApiException> failureOf(QCoro::Task<T> call) {
        try {
            run(std::move(call));
        } catch (const ApiException& error) {
            return error;
        }
        ADD_FAILURE() << "the call succeeded";
        return std::nullopt;
    }

    QTemporaryDir folder;
};

}  // namespace test
