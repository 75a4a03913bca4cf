#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

typedef struct _GstWebRTCDataChannel GstWebRTCDataChannel;

// One data channel of a peer connection. Its messages and state changes arrive on the Qt
// thread; the state and the waiting-byte count are read from the channel itself.
class WebRtcDataChannel : public QObject {
    Q_OBJECT
public:
    // The channel's callbacks, connected on whichever thread calls `listen`. Its events are
    // kept, in order, until a wrapper takes them over, so that a channel announced on a
    // streaming thread loses none of the messages that follow right behind the announcement.
    class Listener;
    static std::shared_ptr<Listener> listen(GstWebRTCDataChannel* channel);

    // Takes a reference of its own to `channel` and listens to it from now on.
    explicit WebRtcDataChannel(GstWebRTCDataChannel* channel, QObject* parent = nullptr);
    // Takes over `listener` (of `channel`): what it kept is delivered first.
    WebRtcDataChannel(GstWebRTCDataChannel* channel, std::shared_ptr<Listener> listener, QObject* parent = nullptr);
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
    std::shared_ptr<Listener> listener_;
};
