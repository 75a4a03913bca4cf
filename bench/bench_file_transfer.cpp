// A 200 MB file uploaded to the work phone with uploadToDevice and downloaded again with a batch
// pull into a temporary folder, over loopback against the stand-in. Reports MB/s each way and
// how far the client's peak RSS grew, which must stay within 32 MB. Run by hand:
//   build/bench/bench_file_transfer [megabytes]

#include "peak_memory.h"
#include "standin_app.h"

#include "api/rozorodive_api.h"
#include "api/upload_source.h"
#include "files/file_pull.h"
#include "records/api_file_entry.h"
#include "state/app_state.h"
#include "state/files_area.h"
#include "state/phones_area.h"
#include "util/detach.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const QString phone = QStringLiteral("ph-1001");
constexpr long budgetKiB = 32 * 1024;

}  // namespace

int main(int argc, char** argv) {
    // Qt reads the variable while QApplication is constructed, so it has to be set first. A
    // platform chosen by the caller is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200;
    // Counted in MiB, while the printed rates divide by 1e6: 200 gives 209,715,200 bytes, which in
    // 2 s prints as 104.9 MB/s.
    const qint64 size = megabytes << 20;

    StandinProcess standin;
    if (!standinStarted(standin.start())) return 1;
    useStandin(standin);
    RozorOdiveApi api;
    AppState state{api};
    if (!signInDemo(state, [&] { return state.devicesLoaded() && state.phones().deviceOrNull(phone); })) {
        std::fprintf(stderr, "bench: could not sign in\n");
        return 1;
    }

    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("big.bin"));
    {
        // The inner scope closes the file before the upload opens it.
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        file.resize(size);   // sparse: the reads still deliver every byte
    }
    const QString into = folder.filePath(QStringLiteral("down"));
    QDir().mkpath(into);

    // Read after the sign-in and the file's creation, so their memory is not charged to the
    // transfers. A peak never falls, so the last reading minus this one covers both directions.
    const long start = peakKiB();
    QElapsedTimer clock;
    clock.start();
    const TransferRow up = state.files().uploadToDevice(phone, UploadSource::file(source), QStringLiteral("/sdcard/Download"));
    // Ends when the row leaves inProgress or the wait gives up; anything but done is a failure,
    // and a row without an error text is reported as timed out.
    if (!spinUntil([&] { return up->state != TransferState::inProgress; }, 600'000) || up->state != TransferState::done) {
        std::fprintf(stderr, "bench: the upload failed (%s)\n", qPrintable(up->error.value_or(QStringLiteral("timed out"))));
        return 1;
    }
    const double upSeconds = clock.elapsed() / 1000.0;
    const long afterUpload = peakKiB();

    const ApiFileEntry entry(QJsonObject{{"path", "/sdcard/Download/big.bin"}, {"name", "big.bin"}, {"size", double(size)}});
    auto run = std::make_shared<PullRun>();
    bool pulled = false;
    clock.restart();
    // The coroutine takes everything as parameters, because captures would live in the temporary
    // lambda, which is gone after this statement. The state and the flag are references to locals
    // here, which must outlive it.
    detach([](AppState& s, ApiFileEntry e, QString to, std::shared_ptr<PullRun> r, bool& done) -> QCoro::Task<> {
        co_await pull(s, phone, e, to, r);
        done = true;
    }(state, entry, into, run, pulled), QStringLiteral("bench"));
    // The flag only tells that the coroutine ended; the saved count tells that the file was
    // written.
    if (!spinUntil([&] { return pulled; }, 600'000) || run->saved != 1) {
        std::fprintf(stderr, "bench: the download failed\n");
        return 1;
    }
    const double downSeconds = clock.elapsed() / 1000.0;
    const long end = peakKiB();
    const qint64 landed = QFileInfo(into + QStringLiteral("/big.bin")).size();

    std::printf("upload:   %lld MiB in %.2f s, %.1f MB/s\n", static_cast<long long>(megabytes), upSeconds,
                size / 1e6 / upSeconds);
    std::printf("download: %lld MiB in %.2f s, %.1f MB/s (%lld bytes landed)\n", static_cast<long long>(megabytes), downSeconds,
                size / 1e6 / downSeconds, static_cast<long long>(landed));
    std::printf("peak RSS: %ld KiB at the start, %ld KiB after the upload, %ld KiB at the end: grew %ld KiB (budget %ld KiB) %s\n",
                start, afterUpload, end, end - start, budgetKiB, end - start <= budgetKiB ? "ok" : "OVER");
    // Exit code 2 marks a finished run that grew beyond the budget or landed a different size; 1
    // marks a step that failed. Growth of exactly 32,768 KiB still passes.
    return end - start <= budgetKiB && landed == size ? 0 : 2;
}
