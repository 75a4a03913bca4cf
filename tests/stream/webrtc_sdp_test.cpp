/*
 * Checks the static text functions of WebRtcSession that read or rewrite SDP, with no connection,
 * clock or event loop. Most tests are tables: each row holds a fixture and its expected result,
 * and a loop turns the fixture into real SDP text, calls one function and compares. Fixtures go
 * through one helper that swaps "|" for CRLF and leaves "\n" alone, so the same tables cover both
 * line endings. The tests share no state and can run in any order; a new case is normally just a
 * new row.
 */
#include "stream/webrtc_session.h"

#include <gtest/gtest.h>

namespace {

// SDP texts are written with "|" for CRLF so that each fixture stays on a line or two.
QString sdp(const char* text) { return QString::fromLatin1(text).replace(QLatin1Char('|'), QStringLiteral("\r\n")); }

// One row for the audio check. The name is printed when the row fails, so it should say which rule
// the row pins down.
struct AudioCase {
    const char* name;
    // Still in "|" form, so it must pass through the helper before any parser sees it. The member
    // shares the helper's name, which does no harm: in the tests, sdp(c.sdp) calls the free
    // function on the field.
    const char* sdp;
    bool hasAudio;
};

// Audio needs a numeric, non-zero port on the first m=audio line and a direction in which the
// answerer sends. A direction under that line wins; without one, a session-level direction
// applies, and with neither the audio counts as sending. So a session "a=inactive" gives false,
// but adding "a=sendonly" under the audio line gives true. Directions under other m-lines are
// ignored, before or after it.
TEST(WebRtcSdp, AnswerHasAudioOnlyWhenItsFirstAudioLineHasAPortAndSendsToUs) {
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
        {"inactive", "v=0|m=audio 9 UDP/TLS/RTP/SAVPF 111|a=mid:1|a=inactive|", false},
        {"receive-only", "v=0|m=audio 9 UDP/TLS/RTP/SAVPF 111|a=recvonly|", false},
        {"send-only", "v=0|m=audio 9 UDP/TLS/RTP/SAVPF 111|a=sendonly|", true},
        {"sendrecv", "v=0|m=audio 9 UDP/TLS/RTP/SAVPF 111|a=sendrecv|", true},
        {"the video line's direction is not the audio's", "v=0|m=video 9 RTP/AVP 96|a=inactive|m=audio 9 RTP/AVP 111|", true},
        {"the line after the audio is not the audio's", "v=0|m=audio 9 RTP/AVP 111|m=video 9 RTP/AVP 96|a=inactive|", true},
        {"inactive at session level", "v=0|a=inactive|m=video 9 RTP/AVP 96|m=audio 9 RTP/AVP 111|", false},
        {"the line's own direction wins over the session's", "v=0|a=inactive|m=audio 9 RTP/AVP 111|a=sendonly|", true},
        {"a direction that only starts alike", "v=0|m=audio 9 RTP/AVP 111|a=inactivex|", true},
    };
    // EXPECT rather than ASSERT, so one failing row doesn't hide the rows after it.
    for (const auto& c : cases) EXPECT_EQ(WebRtcSession::answerHasAudio(sdp(c.sdp)), c.hasAudio) << c.name;
}

struct FeedbackCase {
    const char* name;
    const char* sdp;
    // The exact summary text: accepted kinds joined by "+", or NONE, then an optional bracketed
    // list of the media that have transport-cc feedback without its extension.
    const char* feedback;
};

// Transport-cc counts only when one m-line carries both the feedback and the extension; the
// extension alone adds nothing, and feedback alone goes into the bracketed note. A line with port
// 0 is skipped unless it is marked bundle-only, and so is an inactive line. Feedback outside an
// m-line doesn't count, and "nack pli" alone is not "nack".
TEST(WebRtcSdp, CongestionFeedbackIsReadFromTheFeedbackAndExtensionLines) {
// A macro rather than a constant, because adjacent string literals join only at compile time. It
// is undefined again after the table.
#define TWCC "http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01"
    // The order of the summary is fixed, not taken from the SDP: the first row lists goog-remb
    // before transport-cc, yet expects "transport-cc+remb+fir+nack".
    const FeedbackCase cases[] = {
        {"browser-stack answer that accepted the extension",
         "v=0|a=group:BUNDLE 0 1|m=video 9 UDP/TLS/RTP/SAVPF 96 97|a=mid:0|a=extmap:3 " TWCC "|a=sendonly|a=rtpmap:96 H264/90000|"
         "a=rtcp-fb:96 goog-remb|a=rtcp-fb:96 transport-cc|a=rtcp-fb:96 ccm fir|a=rtcp-fb:96 nack|a=rtcp-fb:96 nack pli|"
         "m=audio 9 UDP/TLS/RTP/SAVPF 111|a=mid:1|a=extmap:3 " TWCC "|a=rtcp-fb:111 transport-cc|",
         "transport-cc+remb+fir+nack"},
        {"answer without the extension",
         "v=0|m=video 9 UDP/TLS/RTP/SAVPF 96|a=mid:0|a=rtpmap:96 H264/90000|a=rtcp-fb:96 transport-cc|a=rtcp-fb:96 nack|"
         "m=audio 9 UDP/TLS/RTP/SAVPF 111|a=mid:1|a=rtcp-fb:111 transport-cc|",
         "nack (transport-cc without its header extension: video, audio)"},
        {"the extension on video only",
         "v=0|m=video 9 RTP/AVP 96|a=rtcp-fb:96 transport-cc|a=extmap:1 " TWCC "|m=audio 9 RTP/AVP 111|a=rtcp-fb:111 transport-cc|",
         "transport-cc (transport-cc without its header extension: audio)"},
        {"the extension on another line than the feedback",
         "v=0|m=video 9 RTP/AVP 96|a=rtcp-fb:96 transport-cc|m=audio 9 RTP/AVP 111|a=extmap:1 " TWCC "|",
         "NONE (transport-cc without its header extension: video)"},
        {"the extension without transport-cc feedback", "v=0|m=video 9 RTP/AVP 96|a=extmap:1 " TWCC "|a=rtcp-fb:96 nack|", "nack"},
        {"an extension with a direction and attributes",
         "v=0|m=video 9 RTP/AVP 96|a=extmap:5/recvonly " TWCC " x|a=rtcp-fb:* transport-cc|", "transport-cc"},
        {"another extension's uri", "v=0|m=video 9 RTP/AVP 96|a=extmap:2 http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time|"
         "a=rtcp-fb:96 transport-cc|", "NONE (transport-cc without its header extension: video)"},
        {"words that only look like feedback",
         "v=0|a=ice-pwd:nacktransport-ccgoog-remb|m=video 9 RTP/AVP 96|a=ice-ufrag:ccm fir|a=fmtp:96 nack=1|a=rtcp-fb:96 nack pli|", "NONE"},
        {"a rejected line negotiates nothing",
         "v=0|m=video 9 RTP/AVP 96|a=rtcp-fb:96 nack|m=audio 0 RTP/AVP 111|a=rtcp-fb:111 transport-cc|", "nack"},
        {"an offer's bundled line counts",
         "v=0|m=video 9 RTP/AVP 96|m=audio 0 RTP/AVP 111|a=bundle-only|a=rtcp-fb:111 transport-cc|a=extmap:1 " TWCC "|", "transport-cc"},
        {"an inactive line carries nothing",
         "v=0|m=video 9 RTP/AVP 96|a=rtcp-fb:96 transport-cc|a=extmap:1 " TWCC "|m=audio 9 RTP/AVP 111|a=rtcp-fb:111 transport-cc|a=inactive|",
         "transport-cc"},
        {"line feeds and upper case", "v=0\nm=video 9 RTP/AVP 96\na=rtcp-fb:96 GOOG-REMB\na=rtcp-fb:96 CCM FIR\n", "remb+fir"},
        {"no media", "v=0|a=rtcp-fb:96 nack|", "NONE"},
        {"empty", "", "NONE"},
    };
#undef TWCC
    for (const auto& c : cases) EXPECT_EQ(WebRtcSession::congestionFeedback(sdp(c.sdp)), QString::fromLatin1(c.feedback)) << c.name;
}

TEST(WebRtcSdp, CandidatesAreTheLinesThatBeginWithTheirAttribute) {
    // Candidates 1, 2 and 4 count, across both m-lines and both line endings. Candidate 3 doesn't,
    // as a space precedes it, nor do the end-of-candidates line and the ufrag that merely contains
    // "candidate:".
    const QString text = sdp("v=0|m=video 9 UDP/TLS/RTP/SAVPF 96|"
                             "a=candidate:1 1 UDP 2015363327 127.0.0.1 40000 typ host|"
                             "a=candidate:2 1 TCP 1015021823 127.0.0.1 9 typ host tcptype active|"
                             "a=end-of-candidates|"
                             " a=candidate:3 1 UDP 1 10.0.0.1 5000 typ host|"
                             "a=ice-ufrag:candidate:|"
                             "m=audio 9 UDP/TLS/RTP/SAVPF 111\n"
                             "a=candidate:4 1 UDP 2015363327 127.0.0.1 40001 typ host\n");
    EXPECT_EQ(WebRtcSession::countCandidates(text), 3);
    // A null string is valid input and holds no candidates.
    EXPECT_EQ(WebRtcSession::countCandidates(QString()), 0);
}

struct StreamIdCase {
    const char* name;
    const char* sdp;
    // Counts m-lines from 0 in SDP order, whatever their media. An index past the last one gives
    // an empty list, not an error.
    int mline;
    // Order matters in the comparison: ids are expected in order of first appearance, without
    // duplicates.
    QStringList ids;
};

// Both "a=msid:" and the msid on "a=ssrc:" lines are read, and their ids merge into one list.
// Streams one, two, one give {"one", "two"}. The id "-" is dropped, so a track without a stream
// yields an empty list.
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

// A mid is put back only if its m-line has port 0 and an existing BUNDLE group lacks it. Its place
// follows the m-lines, neither appended nor sorted: "video data" with audio rejected between them
// becomes "video audio data". No group is created where there is none, and port "0900" is not a
// rejection.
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
        // Compares the whole text, so a change to any other line, or to the line endings, fails
        // the row too.
        EXPECT_EQ(WebRtcSession::bundleRejected(answer), c.applied ? sdp(c.applied) : answer) << c.name;
    }
}

}  // namespace
