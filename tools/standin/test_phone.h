#pragma once

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class PhonePicture;
typedef struct _GstElement GstElement;

// The phone behind the stand-in's gateway: a webrtcbin peer that answers a viewer's offer with
// a moving 720 × 1280 H.264 picture and Opus sound in one stream, or, when asked for PNG
// frames, rejects the video line and sends PNG pictures on a "frames" channel instead. It
// records every text that arrives on "input", draws touches into its picture and counts the
// RTCP feedback it receives.
class TestPhone : public QObject {
    Q_OBJECT
public:
    // How the phone's sound behaves, as phones with a browser-stack sender do.
    enum class Audio {
        on,
        off,        // the answer names a sound track, but no sound is ever sent
        inactive,   // the answer's audio line is "a=inactive"
        late,       // the sound starts 2 s after the picture
    };
    struct Options {
        bool pngFrames = false;
        int pngFrameCount = -1;   // without end when negative; else that many, the first at open
        bool switchVideoSsrc = false;   // the video goes on under a second SSRC after a while
        Audio audio = Audio::on;
        bool streamless = false;   // tracks belong to no stream: "a=msid:- <track>"
        // Packets carry the transport-wide sequence number when the offer asks for it, as with
        // browser-stack senders. Off unless asked: under the sanitizer build a stream with it
        // caught up on its start-up backlog markedly later.
        bool transportCc = false;
        // Later offers (the viewer sending its microphone or camera) wait unanswered until
        // this is turned off again.
        bool holdRenegotiations = false;
    };
    // What arrived from the viewer on its sending lines, counted as RTP packets per kind.
    struct Arrivals {
        std::atomic<int> audio = 0;
        std::atomic<int> video = 0;
    };
    static constexpr int lateAudioMs = 2000;

    // RTCP feedback packets received from the viewer, counted on a streaming thread.
    struct Feedback {
        std::atomic<int> rtcp = 0;          // RTCP packets of any kind
        std::atomic<int> transportCc = 0;   // transport-wide congestion-control feedback
        std::atomic<int> nack = 0;
        std::atomic<int> pli = 0;
        std::atomic<int> fir = 0;
        std::atomic<int> remb = 0;

        QJsonObject json() const;
    };
    using Send = std::function<void(const QString& type, const QJsonObject& payload)>;

    TestPhone(Options options, Send send, QObject* parent = nullptr);
    ~TestPhone() override;

    void offer(const QString& sdp);
    void remoteCandidate(const QJsonObject& payload);
    // From the streaming thread, through the Qt thread.
    void localCandidate(int mline, const QString& candidate);
    std::shared_ptr<const Feedback> feedback() const;
    std::shared_ptr<const Arrivals> arrivals() const;
    // Turning the hold off answers the offer that waits, if any.
    void holdRenegotiations(bool hold);

    struct Shared;

signals:
    void input(const QString& text);

private:
    void answer(const QString& offerSdp);
    void answerOnceMediaFlows(QDeadlineTimer deadline);
    void renegotiate(const QString& offerSdp);
    void takeOffer(const QString& offerSdp);
    std::optional<QString> madeAnswer();

    Options options_;
    Send send_;
    std::shared_ptr<Shared> shared_;
    GstElement* pipeline_ = nullptr;
    GstElement* webrtc_ = nullptr;
    QString localSdp_;
    QString heldOffer_;
};
