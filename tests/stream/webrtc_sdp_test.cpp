#include "stream/webrtc_session.h"

#include <gtest/gtest.h>

namespace {

// SDP texts are written with "|" for CRLF so that each fixture stays on a line or two.
QString sdp(const char* text) { return QString::fromLatin1(text).replace(QLatin1Char('|'), QStringLiteral("\r\n")); }

struct AudioCase {
    const char* name;
    const char* sdp;
    bool hasAudio;
};

TEST(WebRtcSdp, AnswerHasAudioOnlyWhenItsFirstAudioLineHasAPort) {
    const AudioCase cases[] = {
        {"audio line with a port", "v=0|m=video 9 UDP/TLS/RTP/SAVPF 96|m=audio 9 UDP/TLS/RTP/SAVPF 111|", true},
        {"line feeds only", "v=0\nm=audio 51000 UDP/TLS/RTP/SAVPF 111\n", true},
        {"rejected audio", "v=0|m=audio 0 UDP/TLS/RTP/SAVPF 111|", false},
        {"no audio line", "v=0|m=video 9 UDP/TLS/RTP/SAVPF 96|m=application 9 UDP/DTLS/SCTP webrtc-datachannel|", false},
        {"the first audio line decides", "v=0|m=audio 0 UDP/TLS/RTP/SAVPF 111|m=audio 9 UDP/TLS/RTP/SAVPF 111|", false},
        {"port that is not a number", "v=0|m=audio x UDP/TLS/RTP/SAVPF 111|", false},
        {"port missing", "v=0|m=audio |", false},
        {"another word that starts alike", "v=0|m=audiox 9 RTP/AVP 0|", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(WebRtcSession::answerHasAudio(sdp(c.sdp)), c.hasAudio) << c.name;
}

TEST(WebRtcSdp, CandidatesAreTheLinesThatBeginWithTheirAttribute) {
    const QString text = sdp("v=0|m=video 9 UDP/TLS/RTP/SAVPF 96|"
                             "a=candidate:1 1 UDP 2015363327 127.0.0.1 40000 typ host|"
                             "a=candidate:2 1 TCP 1015021823 127.0.0.1 9 typ host tcptype active|"
                             "a=end-of-candidates|"
                             " a=candidate:3 1 UDP 1 10.0.0.1 5000 typ host|"
                             "a=ice-ufrag:candidate:|"
                             "m=audio 9 UDP/TLS/RTP/SAVPF 111\n"
                             "a=candidate:4 1 UDP 2015363327 127.0.0.1 40001 typ host\n");
    EXPECT_EQ(WebRtcSession::countCandidates(text), 3);
    EXPECT_EQ(WebRtcSession::countCandidates(QString()), 0);
}

struct StreamIdCase {
    const char* name;
    const char* sdp;
    int mline;
    QStringList ids;
};

TEST(WebRtcSdp, StreamIdsComeFromTheMlinesMsid) {
    const StreamIdCase cases[] = {
        {"media-level msid", "v=0|m=video 9 RTP/AVP 96|a=msid:phone video0|m=audio 9 RTP/AVP 111|a=msid:sound audio0|", 0, {"phone"}},
        {"the asked m-line only", "v=0|m=video 9 RTP/AVP 96|a=msid:phone video0|m=audio 9 RTP/AVP 111|a=msid:sound audio0|", 1, {"sound"}},
        {"several streams, each once", "v=0|m=video 9 RTP/AVP 96|a=msid:one t|a=msid:two t|a=msid:one t|", 0, {"one", "two"}},
        {"msid without a track id", "v=0|m=video 9 RTP/AVP 96|a=msid:phone|", 0, {"phone"}},
        {"\"-\" names no stream", "v=0|m=video 9 RTP/AVP 96|a=msid:- video0|", 0, {}},
        {"no msid", "v=0|m=video 9 RTP/AVP 96|a=mid:0|a=recvonly|", 0, {}},
        {"source-level form", "v=0|m=video 9 RTP/AVP 96|a=ssrc:1234 cname:x|a=ssrc:1234 msid:phone video0|", 0, {"phone"}},
        {"source-level \"-\"", "v=0|m=audio 9 RTP/AVP 111|a=ssrc:77 msid:- audio0|", 0, {}},
        {"both forms name one stream once", "v=0|m=video 9 RTP/AVP 96|a=msid:phone v|a=ssrc:1 msid:phone v|a=ssrc:2 msid:phone v|", 0, {"phone"}},
        {"session-level semantics are not a stream", "v=0|a=msid-semantic: WMS phone|m=video 9 RTP/AVP 96|", 0, {}},
        {"line feeds only", "v=0\nm=video 9 RTP/AVP 96\na=msid:phone video0\n", 0, {"phone"}},
        {"an m-line that is not there", "v=0|m=video 9 RTP/AVP 96|a=msid:phone video0|", 2, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(WebRtcSession::streamIds(sdp(c.sdp), c.mline), c.ids) << c.name;
}

struct BundleCase {
    const char* name;
    const char* answer;
    const char* applied;   // nullptr: the answer unchanged
};

TEST(WebRtcSdp, ARejectedMidLeftOutOfTheBundleGroupIsPutBackInMlineOrder) {
    const BundleCase cases[] = {
        {"rejected video, the browser-stack way",
         "v=0|a=group:BUNDLE 1 2|m=video 0 UDP/TLS/RTP/SAVPF 96|a=mid:0|a=inactive|m=audio 9 UDP/TLS/RTP/SAVPF 111|a=mid:1|"
         "m=application 9 UDP/DTLS/SCTP webrtc-datachannel|a=mid:2|",
         "v=0|a=group:BUNDLE 0 1 2|m=video 0 UDP/TLS/RTP/SAVPF 96|a=mid:0|a=inactive|m=audio 9 UDP/TLS/RTP/SAVPF 111|a=mid:1|"
         "m=application 9 UDP/DTLS/SCTP webrtc-datachannel|a=mid:2|"},
        {"rejected line in the middle, named mids",
         "v=0|a=group:BUNDLE video data|m=video 9 RTP/AVP 96|a=mid:video|m=audio 0 RTP/AVP 111|a=mid:audio|"
         "m=application 9 UDP/DTLS/SCTP webrtc-datachannel|a=mid:data|",
         "v=0|a=group:BUNDLE video audio data|m=video 9 RTP/AVP 96|a=mid:video|m=audio 0 RTP/AVP 111|a=mid:audio|"
         "m=application 9 UDP/DTLS/SCTP webrtc-datachannel|a=mid:data|"},
        {"line feeds stay line feeds",
         "v=0\na=group:BUNDLE 1\nm=video 0 RTP/AVP 96\na=mid:0\nm=audio 9 RTP/AVP 111\na=mid:1\n",
         "v=0\na=group:BUNDLE 0 1\nm=video 0 RTP/AVP 96\na=mid:0\nm=audio 9 RTP/AVP 111\na=mid:1\n"},
        {"nothing rejected", "v=0|a=group:BUNDLE 0 1|m=video 9 RTP/AVP 96|a=mid:0|m=audio 9 RTP/AVP 111|a=mid:1|", nullptr},
        {"rejected but still grouped", "v=0|a=group:BUNDLE 0 1|m=video 0 RTP/AVP 96|a=mid:0|m=audio 9 RTP/AVP 111|a=mid:1|", nullptr},
        {"no group to mend", "v=0|m=video 0 RTP/AVP 96|a=mid:0|m=audio 9 RTP/AVP 111|a=mid:1|", nullptr},
        {"a port that only starts with 0", "v=0|a=group:BUNDLE 1|m=video 0900 RTP/AVP 96|a=mid:0|m=audio 9 RTP/AVP 111|a=mid:1|",
         nullptr},
    };
    for (const auto& c : cases) {
        const QString answer = sdp(c.answer);
        EXPECT_EQ(WebRtcSession::bundleRejected(answer), c.applied ? sdp(c.applied) : answer) << c.name;
    }
}

}  // namespace
