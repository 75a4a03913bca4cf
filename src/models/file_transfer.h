#pragma once

#include <QString>

#include <optional>

enum class TransferDirection : quint8 { toPhone, fromPhone };   // upload, download
enum class TransferState : quint8 { done, inProgress, failed };

// One upload to or download from a phone in the transfer queue. The application state
// updates it in place while it runs.
struct FileTransfer {
    QString fileName{};
    QString sizeLabel{};   // as Fmt::bytes writes it
    TransferDirection direction = TransferDirection::toPhone;
    QString timeLabel = QStringLiteral("now");   // "just now" once it finishes
    TransferState state = TransferState::inProgress;
    double progress = 0;   // 0..1
    QString path{};          // on the phone
    std::optional<QString> error{};   // when failed
};
