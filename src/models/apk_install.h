#pragma once

#include <QString>

#include <optional>

enum class ApkState : quint8 { queued, uploading, installing, installed, failed };

// One APK upload and installation; updated in place like a file transfer.
struct ApkInstall {
    QString fileName{};
    QString sizeLabel{};
    ApkState state = ApkState::uploading;
    double progress = 0;   // 0..1
    QString timeLabel = QStringLiteral("just now");   // again when installed
    std::optional<QString> error{};
};
