#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class GstRelay;
typedef struct _GstWebRTCDataChannel GstWebRTCDataChannel;

// One data channel of a peer connection. Its messages and state changes arrive on the Qt
// thread; the state and the waiting-byte count are read from the channel itself.
class WebRtcDataChannel : public QObject {
    Q_OBJECT
public:
    // Takes a reference of its own to `channel`.
    explicit WebRtcDataChannel(GstWebRTCDataChannel* channel, QObject* parent = nullptr);
    ~WebRtcDataChannel() override;

    QString label() const;
    bool isOpen() const;
    quint64 bufferedAmount() const;
    void sendText(const QString& text);
    void sendBinary(const QByteArray& bytes);
    void close();

signals:
    void opened();
    void closed();
    void binaryMessage(const QByteArray& bytes);
    void textMessage(const QString& text);

private:
    GstWebRTCDataChannel* channel_;
    std::shared_ptr<GstRelay> relay_;
};
