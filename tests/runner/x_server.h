#pragma once

#include <QString>

#include <chrono>

class QProcess;

// An X server of a suite's own: Xvfb with one 1920 x 1080 screen, kept for the whole suite.
class XvfbServer {
public:
    XvfbServer() = default;
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    ~XvfbServer() { stop(); }

    // Empty once the server runs, else why it does not.
    QString start(std::chrono::milliseconds budget);
    void stop();

    const QString& display() const { return display_; }   // ":<n>" while it runs
    bool missing() const { return missing_; }              // no Xvfb on this machine

private:
    QProcess* process_ = nullptr;
    QString display_;
    bool missing_ = false;
};

// Builds GStreamer's plugin registry at `registry` with `warmer` before the first program needs
// it: each program with a home of its own would otherwise build it anew, taking seconds. Empty
// when it was built, else why not.
QString warmMediaRegistry(const QString& warmer, const QString& registry, std::chrono::milliseconds budget);
