#pragma once

#include "stream/app_socket.h"

#include <QByteArrayView>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace fuzz {

// An AppSocket with the peer played by the harness: what the service would send arrives
// through the calls below, what the client sends is kept. Opening and closing finish at once.
class FuzzSocket final : public AppSocket {
public:
    // A connector for the product's seam that opens one of these each time and points
    // `latest` at it.
    static std::function<QCoro::Task<std::unique_ptr<AppSocket>>(QString)> connector(QPointer<FuzzSocket>& latest);

    void listen() override {}
    void add(const QString& text) override { sent.append(text); }
    QCoro::Task<> close(std::optional<int> code = std::nullopt, std::optional<QString> reason = std::nullopt) override;
    std::optional<int> closeCode() const override { return closeCode_; }
    std::optional<QString> closeReason() const override { return closeReason_; }
    bool warm() const override { return false; }

    // A frame from the peer. The first byte of `message` picks it: 0x01 a binary frame of the
    // rest; 0x02 the peer closes, with the next two bytes as the close code (0 for no close
    // frame) and the rest as the reason; 0x03 the socket breaks; anything else a text frame of
    // the whole message. Nothing arrives once the socket ended.
    void deliver(QByteArrayView message);
    bool ended() const { return ended_; }

    QStringList sent;

private:
    void end();

    std::optional<int> closeCode_;
    std::optional<QString> closeReason_;
    bool ended_ = false;
};

}  // namespace fuzz
