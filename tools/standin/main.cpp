// The stand-in of the service, for tests and the demo run; never shipped.
#include "seed.h"
#include "standin_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>

#include <gst/gst.h>

#include <cstdio>
#include <stdexcept>
#include <thread>

namespace {

// A parent that dies without stopping us closes our stdin; we follow it instead of lingering.
void quitWhenStdinCloses() {
    // The read blocks, so it gets a thread of its own. What arrives is thrown away; fread
    // returning 0 means the end of the stream or an error, and both count as closed. The thread is
    // detached because at exit it may still be blocked in the read, where a join would wait for
    // it.
    std::thread([] {
        char buffer[256];
        while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
        }
        // Queued, so that quit runs on the application's thread and not on this one. A stdin that
        // is closed from the start works too: the call waits in the queue until exec() takes it
        // up.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    }).detach();
}

}  // namespace

// Settles the arguments, the seed and the kept state before it opens the port, so a bad one ends
// the run with 2 before a client can connect. A port that cannot be taken ends it with 1.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    gst_init(nullptr, nullptr);   // the gateway's test phone
    QCoreApplication::setApplicationName(QStringLiteral("standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A local stand-in of the Orvane Cloud service."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0 picks a free one)."),
                                        QStringLiteral("port"), QStringLiteral("8787"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("JSON file of accounts, phones and catalogue."),
                                        QStringLiteral("file"));
    const QCommandLineOption controlOption(QStringLiteral("control"),
                                           QStringLiteral("Serve the test routes under /__standin/ and keep time still."));
    const QCommandLineOption wallClockOption(QStringLiteral("wall-clock"),
                                             QStringLiteral("With --control, keep time on the wall clock."));
    const QCommandLineOption stateOption(QStringLiteral("state"),
                                         QStringLiteral("Keep sessions, tokens, tickets and phone changes in this file."),
                                         QStringLiteral("file"));
    const QCommandLineOption fleetOption(QStringLiteral("fleet"),
                                         QStringLiteral("Repeat the first phone's owner's phones until the seed holds this many."),
                                         QStringLiteral("phones"));
    const QCommandLineOption stdinOption(QStringLiteral("exit-with-stdin"), QStringLiteral("Quit when stdin closes."));
    parser.addOptions({portOption, seedOption, controlOption, wallClockOption, stateOption, fleetOption, stdinOption});
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // Checked while still a uint, since the cast to quint16 further down would wrap: 70000 would
    // become 4464. toUInt itself fails on text and on negative numbers.
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "standin: --port needs a number from 0 to 65535\n");
        return 2;
    }

    // Declared outside the try block so that it lives through exec(), and after app so that it is
    // destroyed before it.
    std::unique_ptr<StandinServer> server;
    Seed seed;
    try {
        seed = parser.isSet(seedOption) ? Seed::fromFile(parser.value(seedOption)) : Seed::builtIn();
        if (parser.isSet(fleetOption)) {
            bool ok = false;
            const int phones = parser.value(fleetOption).toInt(&ok);
            // Caught just below, so it ends in the seed's message and exit code 2.
            if (!ok) throw std::runtime_error("--fleet needs a number of phones");
            seed.growFleet(phones);
        }
        server = std::make_unique<StandinServer>(seed, parser.isSet(controlOption), parser.isSet(wallClockOption));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "standin: the seed cannot be used: %s\n", error.what());
        return 2;
    }
    // Comes before listen(), so the first request already meets the kept state.
    if (parser.isSet(stateOption)) {
        try {
            server->keepStateIn(parser.value(stateOption));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "standin: the state file cannot be used: %s\n", error.what());
            return 2;
        }
    }
    const bool control = parser.isSet(controlOption);
    server->setVerbose(!control);
    const quint16 bound = server->listen(static_cast<quint16>(port));
    // 0 stands for failure. With --port 0 the number picked is in bound, not in port, which is why
    // the lines below print bound.
    if (!bound) {
        std::fprintf(stderr, "standin: cannot listen on 127.0.0.1:%u (is another stand-in running?)\n", port);
        return 1;
    }

    // The first line is what a parent process reads to find us; it must leave at once.
    std::printf("listening on http://127.0.0.1:%u\n", static_cast<unsigned>(bound));
    if (!control) {
        const QJsonObject account = seed.array("accounts").first().toObject();
        std::printf("realtime channel at ws://127.0.0.1:%u/v1\n", static_cast<unsigned>(bound));
        std::printf("sign in as %s with the password %s\n", qPrintable(account.value("email").toString()),
                    qPrintable(account.value("password").toString()));
    }
    // Into a pipe stdout is buffered in blocks, so the newline alone would leave the parent
    // waiting.
    std::fflush(stdout);

    if (parser.isSet(stdinOption)) quitWhenStdinCloses();
    return app.exec();
}
