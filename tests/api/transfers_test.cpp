#include "records/api_account.h"
#include "records/api_file_record.h"
#include "records/api_ticket.h"
#include "records/api_ticket_message.h"

#include "transfer_fixture.h"

namespace test {
namespace {

const QByteArray uploadPath = "/v1/devices/p%2F1/files";

TEST_F(TransferTest, AFileUploadStreamsTheFormWithTheFileFromDisk) {
    server.enqueue(uploadPath, ScriptedResponse::json(200, R"({"file":{"path":"/sdcard/a.bin"}})"));
    const QString path = fileOf(300'000);
    ProgressLog progress;

    run(api.uploadFile(QStringLiteral("p/1"), progress.control(), QStringLiteral("/sdcard/a \"b\".bin"),
                       UploadSource::file(path)));

    ASSERT_EQ(server.requests().size(), 1);
    const RecordedRequest& sent = last();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.header("authorization"), "Bearer at_1");
    EXPECT_FALSE(sent.header("x-device-id").isEmpty());
    EXPECT_EQ(sent.header("accept"), "application/json");
    EXPECT_TRUE(sent.header("content-type").startsWith("multipart/form-data; boundary=----rozorodive"));
    EXPECT_EQ(sent.header("content-length").toLongLong(), sent.body.size());
    const QList<FormPart> parts = formParts(sent);
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].head, R"(Content-Disposition: form-data; name="path")");
    EXPECT_EQ(parts[0].content, "/sdcard/a %22b%22.bin");
    EXPECT_EQ(parts[1].head, "Content-Disposition: form-data; name=\"file\"; filename=\"photo.bin\"\r\n"
                             "Content-Type: application/octet-stream");
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    EXPECT_TRUE(parts[1].content == file.readAll());
    ASSERT_GE(progress.steps.size(), 2);
    EXPECT_EQ(progress.steps.first(), Step(0, 300'000));
    EXPECT_EQ(progress.steps.last(), Step(300'000, 300'000));
    EXPECT_TRUE(std::is_sorted(progress.steps.begin(), progress.steps.end()));
}

TEST_F(TransferTest, AReplyWithAnAttachmentIsMultipartWithItsBodyOnOneLine) {
    server.enqueue("/v1/support/tickets/t1/messages", ScriptedResponse::json(200, R"({"message":{"id":"m1"}})"));

    const ApiTicketMessage message =
        run(api.replyToSupportTicket(QStringLiteral("t1"), QStringLiteral("It says\r\n\"no\"\nagain"),
                                     UploadSource::bytes(QStringLiteral("shot.png"), "PNGDATA"),
                                     QStringLiteral("image/png")));

    EXPECT_EQ(message.id(), "m1");
    const QList<FormPart> parts = formParts(last());
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].head, R"(Content-Disposition: form-data; name="body")");
    EXPECT_EQ(parts[0].content, "It says%22no%22again");
    EXPECT_EQ(parts[1].head, "Content-Disposition: form-data; name=\"attachment\"; filename=\"shot.png\"\r\n"
                             "Content-Type: image/png");
    EXPECT_EQ(parts[1].content, "PNGDATA");
}

TEST_F(TransferTest, ATicketGoesAsJsonWithoutAnAttachmentAndAsAFormWithOne) {
    server.setDefault("/v1/support/tickets", ScriptedResponse::json(200, R"({"ticket":{"id":"t7"}})"));

    const ApiTicket plain = run(api.createSupportTicket(QStringLiteral("Slow"), QStringLiteral("Lag"),
                                                        QStringLiteral("tech"), QStringLiteral("low"), std::nullopt,
                                                        QStringLiteral("inv_1"), std::nullopt));
    EXPECT_EQ(plain.id(), "t7");
    EXPECT_EQ(last().header("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(QJsonDocument::fromJson(last().body).object(),
              QJsonObject({{"subject", "Slow"}, {"body", "Lag"}, {"category", "tech"}, {"severity", "low"},
                           {"invoice_id", "inv_1"}}));

    run(api.createSupportTicket(QStringLiteral("Slow"), QStringLiteral("Lag"), QStringLiteral("tech"),
                                QStringLiteral("low"), QStringLiteral("p1"), std::nullopt,
                                UploadSource::bytes(QStringLiteral("log.txt"), "x"), QStringLiteral("text/plain")));
    QByteArrayList names;
    for (const FormPart& part : formParts(last())) names.append(part.head.split('"').value(1));
    EXPECT_EQ(names, QByteArrayList({"subject", "body", "category", "severity", "device_id", "attachment"}));
}

TEST_F(TransferTest, AnEmptySourceSendsOnlyTheFormAndReportsZeroOfZeroOnce) {
    server.enqueue("/v1/devices/p1/apks", ScriptedResponse::json(200, R"({"install_id":"i1"})"));
    ProgressLog progress;

    const QJsonObject answer =
        run(api.installApk(QStringLiteral("p1"), progress.control(), UploadSource::bytes(QStringLiteral("a.apk"), {})));

    EXPECT_EQ(answer.value("install_id").toString(), "i1");
    const QList<FormPart> parts = formParts(last());
    ASSERT_EQ(parts.size(), 1);
    EXPECT_TRUE(parts[0].head.contains(R"(name="apk"; filename="a.apk")"));
    EXPECT_TRUE(parts[0].content.isEmpty());
    EXPECT_EQ(progress.steps, (QList<Step>{{0, 0}}));
}

TEST_F(TransferTest, ARefusedUploadIsSentOnceMoreWithTheRenewedTokenReadingTheSourceAgain) {
    server.enqueue(uploadPath, ScriptedResponse::json(401, R"({"error":{"code":"unauthorized"}})"));
    server.enqueue(uploadPath, ScriptedResponse::json(200, "{}"));
    server.enqueue("/v1/auth/refresh", ScriptedResponse::json(200, R"({"access_token":"at_2","refresh_token":"rt_2"})"));
    int opens = 0;
    UploadSource source = UploadSource::bytes(QStringLiteral("a.txt"), "hello");
    source.open = [&opens, inner = source.open] {
        ++opens;
        return inner();
    };
    ProgressLog progress;

    run(api.uploadFile(QStringLiteral("p/1"), progress.control(), QStringLiteral("/a.txt"), source));

    EXPECT_EQ(opens, 2);
    QByteArrayList bearers;
    for (const RecordedRequest& request : server.requests()) {
        if (request.path() == uploadPath) bearers.append(request.header("authorization"));
    }
    EXPECT_EQ(bearers, QByteArrayList({"Bearer at_1", "Bearer at_2"}));
    EXPECT_EQ(formParts(last()).value(1).content, "hello");
    EXPECT_EQ(progress.steps.count({0, 5}), 2);
}

TEST_F(TransferTest, UploadAnswersKeepOnlyObjectsAndFailTyped) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QJsonObject answer;
        QString code;
    };
    const Case cases[] = {
        {"object", 200, R"({"ok":true})", QJsonObject{{"ok", true}}, {}},
        {"array", 200, "[1,2]", {}, {}},
        {"not json", 201, "<html>", {}, {}},
        {"too large", 413, R"({"error":{"code":"attachment_too_large"}})", {}, "attachment_too_large"},
        {"unverified", 403, R"({"error":{"code":"email_not_verified"}})", {}, "email_not_verified"},
    };
    int unverified = 0;
    QObject::connect(&api, &RozorOdiveApi::emailNotVerified, &api, [&] { ++unverified; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue("/v1/devices/p1/apks", ScriptedResponse::json(c.status, c.body));
        auto call = api.installApk(QStringLiteral("p1"), nullptr, UploadSource::bytes(QStringLiteral("a"), "x"));
        if (c.code.isEmpty()) {
            EXPECT_EQ(run(std::move(call)), c.answer);
        } else {
            const auto error = failureOf(std::move(call));
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), c.code);
            EXPECT_EQ(error->status(), c.status);
        }
    }
    EXPECT_EQ(unverified, 1);
}

TEST_F(TransferTest, ASourceOfAnotherSizeThanAnnouncedFailsAsNetwork) {
    server.setDefault("/v1/devices/p1/apks", ScriptedResponse::json(200, "{}"));
    for (const qint64 announced : {qint64(8), qint64(3)}) {
        SCOPED_TRACE(announced);
        UploadSource source = UploadSource::bytes(QStringLiteral("a"), "12345");
        source.sizeBytes = announced;
        const auto error = failureOf(api.installApk(QStringLiteral("p1"), nullptr, source));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), "network");
    }
    const auto error = failureOf(api.installApk(QStringLiteral("p1"), nullptr, UploadSource::file(folder.filePath("none"))));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), "network");
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(TransferTest, ACancelledUploadStopsAndStaysCancelled) {
    server.setDefault("/v1/devices/p1/apks", ScriptedResponse::json(200, "{}"));
    auto control = std::make_shared<TransferControl>();
    control->cancel();
    auto error = failureOf(api.installApk(QStringLiteral("p1"), control, UploadSource::bytes(QStringLiteral("a"), "x")));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isCancelled());
    EXPECT_TRUE(server.requests().isEmpty());

    // Cancelled from its own progress once the file has begun to flow; the service never
    // answers, so only the cancel can end the upload.
    server.hold("/v1/devices/p1/apks");
    control = std::make_shared<TransferControl>();
    control->onProgress = [raw = control.get()](qint64 done, qint64) {
        if (done > 0) raw->cancel();
    };
    error = failureOf(api.installApk(QStringLiteral("p1"), control, UploadSource::file(sparseFileOf(32 << 20))));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isCancelled());
    EXPECT_TRUE(control->isCancelled());
    EXPECT_FALSE(control->abortInFlight);
}

TEST_F(TransferTest, AnUploadRedirectedOnTheServiceIsSentAgainWholeAndNeverElsewhere) {
    ScriptedServer elsewhere;
    elsewhere.setDefault("/in", ScriptedResponse::json(200, "{}"));
    ScriptedResponse moved;
    moved.status = 307;
    moved.headers = {{"location", "/v1/devices/p1/apks/again"}};
    server.enqueue("/v1/devices/p1/apks", moved);
    server.enqueue("/v1/devices/p1/apks/again", ScriptedResponse::json(200, R"({"ok":true})"));

    run(api.installApk(QStringLiteral("p1"), nullptr, UploadSource::bytes(QStringLiteral("a.apk"), "APKDATA")));
    EXPECT_EQ(last().path(), "/v1/devices/p1/apks/again");
    EXPECT_EQ(formParts(last()).value(0).content, "APKDATA");

    moved.headers = {{"location", elsewhere.url().toEncoded() + "/in"}};
    server.enqueue("/v1/devices/p1/apks", moved);
    const auto error = failureOf(api.installApk(QStringLiteral("p1"), nullptr, UploadSource::bytes(QStringLiteral("a"), "x")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), "network");
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(TransferTest, AvatarUploadReadsTheAccount) {
    server.enqueue("/v1/account/avatar", ScriptedResponse::json(200, R"({"account":{"id":"acc_1"}})"));

    const ApiAccount account =
        run(api.uploadAvatar(UploadSource::bytes(QStringLiteral("me.jpg"), "\xFF\xD8\xFF\xE0"), QStringLiteral("image/jpeg")));

    EXPECT_EQ(account.id(), "acc_1");
    EXPECT_TRUE(formParts(last()).value(0).head.endsWith("Content-Type: image/jpeg"));
}

TEST_F(TransferTest, ADownloadGivesTheBytesWithProgressAndOnlyTheSessionHeaders) {
    const QByteArray content(70'000, '\xAB');
    ScriptedResponse file;
    file.body = content;
    server.enqueue("/v1/devices/p%2F1/files/content", file);
    ProgressLog progress;

    auto bytes = std::make_shared<QByteArray>();
    run(api.downloadFile(QStringLiteral("p/1"), QStringLiteral("/sdcard/a b+c"), progress.control(), DownloadSink::bytes(bytes)));

    EXPECT_TRUE(*bytes == content);
    EXPECT_EQ(last().target, "/v1/devices/p%2F1/files/content?path=%2Fsdcard%2Fa%20b%2Bc");
    EXPECT_EQ(last().header("authorization"), "Bearer at_1");
    EXPECT_FALSE(last().header("x-device-id").isEmpty());
    EXPECT_FALSE(last().headers.contains("accept"));
    EXPECT_EQ(progress.steps.first(), Step(0, 70'000));
    EXPECT_EQ(progress.steps.last(), Step(70'000, 70'000));
}

TEST_F(TransferTest, ADownloadWithoutALengthReportsMinusOneAndAShortOneFails) {
    ScriptedResponse unannounced;
    unannounced.body = "abc";
    unannounced.chunked = true;
    server.enqueue("/v1/devices/p1/files/content", unannounced);
    ProgressLog progress;
    auto bytes = std::make_shared<QByteArray>();
    run(api.downloadFile(QStringLiteral("p1"), QStringLiteral("/a"), progress.control(), DownloadSink::bytes(bytes)));
    EXPECT_EQ(*bytes, "abc");
    EXPECT_EQ(progress.steps.first(), Step(0, -1));
    EXPECT_EQ(progress.steps.last(), Step(3, -1));

    ScriptedResponse cut;
    cut.body = QByteArray(4000, 'x');
    cut.fault = ScriptedResponse::Fault::shortBody;
    server.enqueue("/v1/devices/p1/files/content", cut);
    const auto error = failureOf(api.downloadFile(QStringLiteral("p1"), QStringLiteral("/a"), nullptr, DownloadSink::bytes(std::make_shared<QByteArray>())));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), "network");
}

TEST_F(TransferTest, AFailedDownloadIsTypedWithoutCallingTheHooks) {
    server.enqueue("/v1/devices/p1/files/content",
                   ScriptedResponse::json(426, R"({"error":{"code":"app_too_old","message":"Update"}})"));
    int hooks = 0;
    QObject::connect(&api, &RozorOdiveApi::updateRequired, &api, [&](const ApiException&) { ++hooks; });

    const auto error = failureOf(api.downloadFile(QStringLiteral("p1"), QStringLiteral("/a"), nullptr, DownloadSink::bytes(std::make_shared<QByteArray>())));

    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), "app_too_old");
    EXPECT_EQ(error->status(), 426);
    EXPECT_EQ(hooks, 0);

    auto control = std::make_shared<TransferControl>();
    control->cancel();
    const qsizetype sent = server.requests().size();
    EXPECT_TRUE(failureOf(api.downloadFile(QStringLiteral("p1"), QStringLiteral("/a"), control, DownloadSink::bytes(std::make_shared<QByteArray>())))->isCancelled());
    EXPECT_EQ(server.requests().size(), sent);
}

TEST_F(TransferTest, AnInvoicePdfArrivesWholeAndItsErrorsAreTyped) {
    const QByteArray pdf = QByteArray("%PDF-1.7\n\xE2\x00\xFF", 12);
    ScriptedResponse answer;
    answer.body = pdf;
    server.enqueue("/v1/billing/invoices/in%2F1/pdf", answer);
    server.enqueue("/v1/billing/invoices/in%2F1/pdf", ScriptedResponse::json(404, R"({"error":{"code":"invoice_not_found"}})"));

    EXPECT_TRUE(run(api.invoicePdf(QStringLiteral("in/1"))) == pdf);
    EXPECT_EQ(last().header("accept"), "application/pdf");
    EXPECT_EQ(last().header("authorization"), "Bearer at_1");
    const auto error = failureOf(api.invoicePdf(QStringLiteral("in/1")));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isInvoiceNotFound());
}

}  // namespace
}  // namespace test
