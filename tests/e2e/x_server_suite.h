#pragma once

#include "x_server.h"

#include <QString>
#include <gtest/gtest.h>

#include <chrono>

// The media registry the programs under test share, warmed once per suite.
inline const QString sharedMediaRegistry = QStringLiteral(ORVANE_BINARY_DIR "/tests/gst-registry.bin");

// A suite whose tests run real programs on an X server of its own. Never skipped, even without
// Xvfb: a missing server is the suite's failure, in `problem`.
class XServerSuite : public testing::Test {
protected:
    static void SetUpTestSuite() {
        using namespace std::chrono_literals;
        server = new XvfbServer;
        problem = server->start(60s);
        if (problem.isEmpty()) problem = warmMediaRegistry(QStringLiteral(WARM_MEDIA_REGISTRY), sharedMediaRegistry, 240s);
        display = server->display();
    }

    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    static inline XvfbServer* server = nullptr;
    static inline QString display;
    static inline QString problem;
};
