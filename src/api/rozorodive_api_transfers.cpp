// Uploads and downloads: multipart uploads streamed from their source with progress and
// cancel, file downloads, the invoice PDF, and the operations that hand their work to them.

#include "api/rozorodive_api.h"

#include "api/api_config.h"
#include "api/api_exception.h"
#include "api/api_transport.h"
#include "api/body_decoder.h"
#include "api/multipart_body.h"
#include "api/pipeline_steps.h"
#include "api/rest_shape.h"
#include "api/transfer_control.h"
#include "records/api_account.h"
#include "records/api_file_record.h"
#include "records/api_ticket.h"
#include "records/api_ticket_message.h"
#include "util/detach.h"

#include <QDebug>
#include <QFileDevice>
#include <QIODevice>
#include <QJsonDocument>
#include <QPointer>

#include <algorithm>

namespace pipeline {

bool isService(const QUrl& url) {
    const QUrl base(ApiConfig::baseUrl());
    const auto port = [](const QUrl& u) { return u.port(u.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? 443 : 80); };
    return url.scheme().compare(base.scheme(), Qt::CaseInsensitive) == 0 &&
           url.host().compare(base.host(), Qt::CaseInsensitive) == 0 && port(url) == port(base);
}

// Builds the address of a call, or throws with status 0 before anything is opened. The transfers
// call it outside their attempt, so a refused path is not retried. Only the path is checked for
// dot segments; query values pass through to address().
QUrl route(const QByteArray& method, const QString& path, const QueryParams& query) {
    if (hasDotSegment(path)) {
        qWarning().noquote() << QStringLiteral("api: %1 %2 not sent: the path has a \".\" or \"..\" segment")
                                    .arg(QString::fromLatin1(method), loggedPath(path));
        throw ApiException(QStringLiteral("unknown"), plainFailureText(), false, 0);
    }
    return address(path, query);
}

}  // namespace pipeline

using namespace pipeline;

namespace {

using rest::get;
using rest::post;
using rest::del;


// An upload answer keeps a JSON object only; an array is not unwrapped as elsewhere.
std::optional<QJsonObject> objectOnly(const QByteArray& text) {
    // Empty or malformed text parses to a null document, so it ends up as nullopt just like an
    // array does.
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (document.isObject()) return document.object();
    return std::nullopt;
}

// What a download may hold unread before the connection waits for the writer.
constexpr qint64 downloadReadBuffer = 1024 * 1024;

// Call this only from inside a catch block: the reason it logs comes from the exception being
// handled at that moment.
void logUnsent(const QByteArray& method, const QUrl& url) {
    qWarning().noquote() << QStringLiteral("api: %1 %2 could not be sent: %3")
                                .arg(QString::fromLatin1(method), loggedPath(url.path()),
                                     describeException(std::current_exception()));
}

}  // namespace

// Adapts a transfer without a JSON answer to withAuthRepair, which runs exchanges that yield an
// object; an empty one stands in. The lambda is itself a coroutine, and its capture lives in the
// closure, not in the coroutine frame, so the closure has to outlive the run.
QCoro::Task<> RozorOdiveApi::repaired(std::function<QCoro::Task<>()> transfer) {
    Exchange exchange = [transfer]() -> QCoro::Task<QJsonObject> {
        co_await transfer();
        co_return QJsonObject();
    };
    co_await withAuthRepair(std::move(exchange));
}

QCoro::Task<QJsonObject> RozorOdiveApi::upload(QString path, UploadSource source, UploadForm form) {
    // Callers without an interest in progress pass no control, as uploadAvatar and the ticket
    // calls do. Creating one here lets uploadOnce use the pointer without checking it.
    if (!form.control) form.control = std::make_shared<TransferControl>();
    const QUrl url = route(post, path);
    // One boundary for the call: a repeat after a refused token sends the same form.
    const QByteArray boundary = MultipartBody::newBoundary();
    // Source and form are captured by value and copied into each call, because a repeat has to
    // open the source and build the form again. Moving them into the first attempt would leave
    // nothing for a second.
    Exchange attempt = [this, url, boundary, source, form] { return uploadOnce(url, boundary, source, form); };
    co_return co_await withAuthRepair(std::move(attempt));
}

// One attempt at an upload: opens the source, streams it as a multipart body, then turns the
// answer into JSON or an exception. The parameters are taken by value so that they live in the
// coroutine frame across the awaits.
QCoro::Task<QJsonObject> RozorOdiveApi::uploadOnce(QUrl url, QByteArray boundary, UploadSource source, UploadForm form) {
    const Control control = form.control;
    if (control->isCancelled()) throw ApiException::cancelled();
    // The client may be destroyed while the upload is awaited; this tells the error path below
    // whether it still exists.
    QPointer guard(this);
    // Read anew in each attempt, so a repeat after the token was replaced sends the new one.
    const QString token = authTokens_ ? authTokens_->accessToken : QString();
    const MultipartBody::Form shape{boundary, form.fields, form.fileField, source.name, form.contentType};

    std::unique_ptr<ApiRequest> request;
    // Declared after the request so that it is destroyed before it: it gets a raw pointer to the
    // request when armed.
    InFlight inFlight(*control);
    std::unique_ptr<ApiResponse> response;
    QByteArray text;
    try {
        std::unique_ptr<QIODevice> opened = source.open ? source.open() : nullptr;
        // A source with no opener is handled like one whose opener returned null.
        if (!opened) throw TransportError(QStringLiteral("the file could not be opened"));
        auto body = std::make_shared<MultipartBody>(shape, std::move(opened), source.sizeBytes,
                                                    [control] { return control->isCancelled(); });
        request = co_await transport_->open(post, url);
        // A cancel that came while the connection was opening had no request to abort yet, so the
        // flag has to be looked at before the request is armed.
        if (control->isCancelled()) throw ApiException::cancelled();
        inFlight.arm(request.get());
        identify(*request);
        request->header("accept", "application/json");
        request->header("accept-encoding", "gzip");
        if (!token.isEmpty()) request->header("authorization", "Bearer " + token.toUtf8());
        request->header("content-type", "multipart/form-data; boundary=" + boundary);
        // Taken before the body is moved into the request further down.
        const qint64 head = body->headBytes();
        const qint64 total = source.sizeBytes;
        // Qt reports the whole body; the caller counts the file's bytes, each step once.
        request->onSent = [control, head, total, shown = std::make_shared<qint64>(0)](qint64 sent) {
            // Takes off the form's leading bytes and cuts off its tail. With head 200 and total
            // 1000, sent 150 gives 0, sent 700 gives 500 and sent 1250 gives 1000.
            const qint64 done = std::clamp(sent - head, qint64(0), total);
            // Skips steps that add no file bytes, such as those for the form's head and tail. An
            // empty file therefore gets just the initial report of 0 of 0.
            if (done <= *shown) return;
            *shown = done;
            control->report(done, total);
        };
        // Each attempt starts its count again, so a caller can see progress fall back to 0 when an
        // upload is repeated.
        control->report(0, total);
        request->stream(std::move(body));
        response = co_await request->close();
        text = co_await readText(*response);
    } catch (const ApiException&) {
        // Keeps cancellations and other ready-made errors as they are; the handler below would
        // turn them into network errors.
        throw;
    } catch (...) {
        // An aborted request surfaces as an ordinary failure, so the flag decides whether it is
        // told as a cancellation or as a network error.
        if (control->isCancelled()) throw ApiException::cancelled();
        logUnsent(post, url);
        throw ApiException::network();
    }
    const std::optional<QJsonObject> answer = objectOnly(text);
    const int status = response->statusCode();
    if (status < 200 || status > 299) {
        // With the client gone the error is built from status and body alone; typed() is called
        // only while the client exists.
        if (!guard) throw ApiException::fromBody(status, answer);
        throw typed(status, answer);
    }
    // A 2xx answer whose body is not a JSON object still counts as success and yields an empty
    // object.
    co_return answer.value_or(QJsonObject());
}

// One attempt at a download: checks the status first, then opens the sink and writes chunk by
// chunk, so the file is not gathered in memory here. Failures of the local device leave as
// LocalFileError and failures of the connection as a network ApiException.
QCoro::Task<> RozorOdiveApi::downloadOnce(QUrl url, Control control, DownloadSink sink) {
    if (control->isCancelled()) throw ApiException::cancelled();
    const QString token = authTokens_ ? authTokens_->accessToken : QString();

    std::unique_ptr<ApiRequest> request;
    InFlight inFlight(*control);
    try {
        request = co_await transport_->open(get, url);
        if (control->isCancelled()) throw ApiException::cancelled();
        inFlight.arm(request.get());
        identify(*request);
        if (!token.isEmpty()) request->header("authorization", "Bearer " + token.toUtf8());
        // The announced length must count the bytes as they arrive; Qt would otherwise ask
        // for gzip and undo it behind our back.
        request->header("accept-encoding", "identity");
        request->readBufferBytes = downloadReadBuffer;
        const std::unique_ptr<ApiResponse> response = co_await request->close();
        const int status = response->statusCode();
        if (status < 200 || status > 299) {
            // No hooks here: a failed download says nothing about the app or the account.
            const QByteArray text = co_await readText(*response);
            throw ApiException::fromBody(status, objectOnly(text));
        }
        // Opened only now: a refused attempt leaves the sink alone, and each attempt starts empty.
        const std::unique_ptr<QIODevice> out = sink.open();
        if (!out) throw LocalFileError(QStringLiteral("the file could not be opened"));
        // A negative length means the server announced none; it is passed on to the caller as it
        // is and switches off the completeness check after the loop.
        const qint64 total = response->contentLength();
        qint64 done = 0;
        control->report(0, total);
        while (auto chunk = co_await response->nextChunk()) {
            // Checked ahead of the write, so a chunk that arrives after a cancel does not reach
            // the sink.
            if (control->isCancelled()) throw ApiException::cancelled();
            // A short write is a failure too, for instance when the disk fills up halfway through
            // a chunk.
            if (out->write(*chunk) != chunk->size()) throw LocalFileError(out->errorString());
            done += chunk->size();
            control->report(done, total);
        }
        // With 1000 bytes announced and 600 received the stream has ended without an error of its
        // own, yet the file is incomplete. The caller gets a network error.
        if (total >= 0 && done < total) throw TransportError(QStringLiteral("the download ended early"));
        // File devices buffer their writes, so a full disk may show only on flushing. Closing in
        // the destructor could not report it. Devices that are not files skip this step.
        if (auto* file = qobject_cast<QFileDevice*>(out.get()); file && !file->flush()) throw LocalFileError(file->errorString());
    } catch (const ApiException&) {
        throw;
    } catch (const LocalFileError&) {
        // This handler must stand before the catch-all, which would report a disk problem as a
        // network one. A cancel still takes precedence over the file error.
        if (control->isCancelled()) throw ApiException::cancelled();
        throw;
    } catch (...) {
        if (control->isCancelled()) throw ApiException::cancelled();
        logUnsent(get, url);
        throw ApiException::network();
    }
}

QCoro::Task<QJsonObject> RozorOdiveApi::installApk(QString deviceId, Control control, UploadSource source) {
    // The values are positional: file field, content type, control, extra form fields.
    UploadForm form{QStringLiteral("apk"), QStringLiteral("application/octet-stream"), std::move(control), {}};
    co_return co_await upload(QStringLiteral("/v1/devices/%1/apks").arg(rest::part(deviceId)), std::move(source),
                              std::move(form));
}

QCoro::Task<ApiFileRecord> RozorOdiveApi::uploadFile(QString deviceId, Control control, QString path,
                                                     UploadSource source) {
    UploadForm form{QStringLiteral("file"), QStringLiteral("application/octet-stream"), std::move(control),
                    {{QStringLiteral("path"), path}}};
    co_await upload(QStringLiteral("/v1/devices/%1/files").arg(rest::part(deviceId)), std::move(source),
                    std::move(form));
    co_return ApiFileRecord();
}

// The device path travels as a query value, not as part of the URL path, so its slashes and dots
// do not affect the route.
QCoro::Task<> RozorOdiveApi::downloadFile(QString deviceId, QString path, Control control, DownloadSink sink) {
    if (!control) control = std::make_shared<TransferControl>();
    const QUrl url = route(get, QStringLiteral("/v1/devices/%1/files/content").arg(rest::part(deviceId)),
                           {{QStringLiteral("path"), path}});
    std::function<QCoro::Task<>()> attempt = [this, url, control, sink] { return downloadOnce(url, control, sink); };
    co_await repaired(std::move(attempt));
}

// Collects the whole PDF in memory. The attempt returns nothing through repaired(), so it leaves
// its result in a shared byte array, which it fills only after a 2xx status.
QCoro::Task<QByteArray> RozorOdiveApi::invoicePdf(QString invoiceId) {
    const QUrl url = route(get, QStringLiteral("/v1/billing/invoices/%1/pdf").arg(rest::part(invoiceId)));
    auto bytes = std::make_shared<QByteArray>();
    std::function<QCoro::Task<>()> attempt = [this, url, bytes]() -> QCoro::Task<> {
        QPointer guard(this);
        const QString token = authTokens_ ? authTokens_->accessToken : QString();
        std::unique_ptr<ApiResponse> response;
        // Local to the attempt, so the error text of a refused one cannot mix with the PDF of its
        // repeat.
        QByteArray body;
        try {
            const auto request = co_await transport_->open(get, url);
            identify(*request);
            request->header("accept", "application/pdf");
            request->header("accept-encoding", "gzip");
            if (!token.isEmpty()) request->header("authorization", "Bearer " + token.toUtf8());
            response = co_await request->close();
            while (auto chunk = co_await response->nextChunk()) {
                body += *chunk;
                // The limit applies to the running sum, so an oversized answer is dropped while it
                // arrives. The same loop also gathers error bodies, since the status is judged
                // afterwards.
                if (body.size() > BodyDecoder::maxDecodedBytes) throw TransportError(QStringLiteral("the PDF is larger than 64 MiB"));
            }
        } catch (...) {
            logUnsent(get, url);
            throw ApiException::network();
        }
        const int status = response->statusCode();
        if (status < 200 || status > 299) {
            const std::optional<QJsonObject> answer = decodeLoose(body);
            if (!guard) throw ApiException::fromBody(status, answer);
            throw typed(status, answer);
        }
        *bytes = std::move(body);
    };
    co_await repaired(std::move(attempt));
    co_return std::move(*bytes);
}

QCoro::Task<ApiAccount> RozorOdiveApi::uploadAvatar(UploadSource source, QString contentType) {
    // Dropped before the upload starts, so the cached picture is gone even when the upload fails.
    imageCache_.remove(QStringLiteral("avatar"));
    UploadForm form{QStringLiteral("avatar"), std::move(contentType), nullptr, {}};
    const QJsonObject answer = co_await upload(QStringLiteral("/v1/account/avatar"), std::move(source), std::move(form));
    co_return rest::recordFrom<ApiAccount>(answer, QLatin1StringView("account"));
}

QCoro::Task<> RozorOdiveApi::deleteAvatar() {
    imageCache_.remove(QStringLiteral("avatar"));
    co_await request(del, QStringLiteral("/v1/account/avatar"));
}

QCoro::Task<ApiTicket> RozorOdiveApi::createSupportTicket(QString subject, QString body, QString category,
                                                          QString severity, std::optional<QString> deviceId,
                                                          std::optional<QString> invoiceId,
                                                          std::optional<UploadSource> attachment, QString contentType) {
    // Gathered once and then sent in one of two shapes: as form fields beside an attachment, or as
    // a JSON object without one.
    Fields fields{{QStringLiteral("subject"), subject},
                  {QStringLiteral("body"), body},
                  {QStringLiteral("category"), category},
                  {QStringLiteral("severity"), severity}};
    // An absent id leaves its key out altogether; an id that is present but empty is still sent.
    if (deviceId) fields.append({QStringLiteral("device_id"), *deviceId});
    if (invoiceId) fields.append({QStringLiteral("invoice_id"), *invoiceId});
    const QString path = QStringLiteral("/v1/support/tickets");
    QJsonObject answer;
    if (attachment) {
        UploadForm form;
        form.fileField = QStringLiteral("attachment");
        // An empty type keeps the default that UploadForm brings along.
        if (!contentType.isEmpty()) form.contentType = contentType;
        form.fields = fields;
        answer = co_await upload(path, std::move(*attachment), std::move(form));
    } else {
        QJsonObject json;
        for (const auto& [key, value] : std::as_const(fields)) json.insert(key, value);
        RequestOptions options;
        options.body = json;
        answer = co_await request(post, path, std::move(options));
    }
    co_return rest::recordFrom<ApiTicket>(answer, QLatin1StringView("ticket"));
}

// Sends the reply as a multipart form when there is an attachment and as JSON otherwise; both go
// to the same path and the answer is read the same way.
QCoro::Task<ApiTicketMessage> RozorOdiveApi::replyToSupportTicket(QString ticketId, QString body,
                                                                 std::optional<UploadSource> attachment,
                                                                 QString contentType) {
    const QString path = QStringLiteral("/v1/support/tickets/%1/messages").arg(rest::part(ticketId));
    QJsonObject answer;
    if (attachment) {
        UploadForm form;
        form.fileField = QStringLiteral("attachment");
        if (!contentType.isEmpty()) form.contentType = contentType;
        form.fields.append({QStringLiteral("body"), body});
        answer = co_await upload(path, std::move(*attachment), std::move(form));
    } else {
        RequestOptions options;
        // The body has to hold an object before the next line can insert into it through the
        // arrow.
        options.body = QJsonObject();
        options.body->insert(QStringLiteral("body"), body);
        answer = co_await request(post, path, std::move(options));
    }
    co_return rest::recordFrom<ApiTicketMessage>(answer, QLatin1StringView("message"));
}
