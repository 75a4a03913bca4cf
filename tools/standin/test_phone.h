#pragma once

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class PhonePicture;
typedef struct _GstElement GstElement;

// The phone behind the stand-in's gateway: a webrtcbin peer that answers a viewer's offer with
// a moving 720 × 1280 H.264 picture and Opus sound in one stream, or, when asked for PNG
// frames, rejects the video line and sends PNG pictures on a "frames" channel instead. It
// records every text that arrives on "input" and draws touches into its picture.
class TestPhone : public QObject {
    Q_OBJECT
public:
    struct Options {
        bool pngFrames = false;
        int pngFrameCount = -1;   // without end when negative; else that many, the first at open
        bool switchVideoSsrc = false;   // the video goes on under a second SSRC after a while
    };
    using Send = std::function<void(const QString& type, const QJsonObject& payload)>;

    TestPhone(Options options, Send send, QObject* parent = nullptr);
    ~TestPhone() override;

    void offer(const QString& sdp);
    void remoteCandidate(const QJsonObject& payload);
    // From the streaming thread, through the Qt thread.
    void localCandidate(int mline, const QString& candidate);

    struct Shared;

signals:
    void input(const QString& text);

private:
    void answer(const QString& offerSdp);
    void answerOnceMediaFlows(QDeadlineTimer deadline);

    Options options_;
    Send send_;
    std::shared_ptr<Shared> shared_;
    GstElement* pipeline_ = nullptr;
    GstElement* webrtc_ = nullptr;
    QString localSdp_;
};
