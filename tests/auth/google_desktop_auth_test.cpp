/*
 * Checks the parts of the desktop sign-in that need neither network nor browser, each by calling a
 * static function on fixed input. The values belong together in the real flow: the verifier's
 * challenge, the state and the nonce go out in the authorization address, the state returns in the
 * redirect, and the nonce returns inside the token. The remaining tests cover what is shown or
 * logged at the end, where text from outside must be bounded or escaped.
 */
#include "auth/google_desktop_auth.h"

#include "site.h"

#include <QRegularExpression>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

// Padding is not in the class, so a token that ends in = fails as well.
const QRegularExpression base64UrlText(QStringLiteral("^[A-Za-z0-9_-]+$"));

// Only the middle part is real: the claims in unpadded base64url. The outer two are plain words,
// as reading the claims needs just three parts separated by dots.
QString tokenWith(const QByteArray& claims) {
    return QStringLiteral("head.") + QString::fromLatin1(claims.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
           QStringLiteral(".sig");
}

}  // namespace

TEST(GoogleDesktopAuth, ChallengeIsTheS256OfTheVerifier) {
    // This pair is the worked example of the PKCE standard, RFC 7636, so the function is held to
    // the standard and not to its own output.
    EXPECT_EQ(GoogleDesktopAuth::challengeFor(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(GoogleDesktopAuth, RandomTokensHaveTheirLengthsInTheUrlAlphabet) {
    const QString verifier = GoogleDesktopAuth::randomToken(GoogleDesktopAuth::verifierBytes);
    const QString state = GoogleDesktopAuth::randomToken(GoogleDesktopAuth::stateBytes);
    // Base64 turns 3 bytes into 4 characters, so 64 characters stand for 48 random bytes and 32
    // for 24, with no padding in either.
    EXPECT_EQ(verifier.size(), 64);
    EXPECT_EQ(state.size(), 32);
    EXPECT_TRUE(base64UrlText.match(verifier).hasMatch());
    EXPECT_TRUE(base64UrlText.match(state).hasMatch());
    EXPECT_NE(state, GoogleDesktopAuth::randomToken(GoogleDesktopAuth::stateBytes));
    // A SHA-256 digest has 32 bytes, or 256 bits; at 6 bits a character that takes 43 without
    // padding.
    EXPECT_EQ(GoogleDesktopAuth::challengeFor(verifier).size(), 43);
}

TEST(GoogleDesktopAuth, ReadsTheRedirect) {
    struct Case {
        const char* uri;
        const char* kind;
        const char* value;
    };
    // The expected state is S. Another path is ignored even with a fitting code and state, and so
    // is a request with neither code nor error; an empty code counts as none. A code with a wrong
    // or missing state is stale. An error outranks a code, unless it is empty. Values come out
    // decoded: 4%2F0AbC%2Bd gives 4/0AbC+d.
    const Case cases[] = {
        {"/?code=4%2F0AbC%2Bd&state=S", "code", "4/0AbC+d"},
        {"?code=abc&state=S", "code", "abc"},
        {"/?code=abc&error=access_denied&state=S", "error", "access_denied"},
        {"/?code=abc&error=&state=S", "code", "abc"},
        {"/?error=invalid_client&state=S", "error", "invalid_client"},
        {"/favicon.ico", "ignored", ""},
        {"/favicon.ico?code=abc&state=S", "ignored", ""},
        {"/?state=S", "ignored", ""},
        {"/?code=&state=S", "ignored", ""},
        {"/?code=abc&state=other", "stale", ""},
        {"/?code=abc", "stale", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        const LoopbackAnswer answer = GoogleDesktopAuth::readRedirect(QUrl(QString::fromLatin1(c.uri)), QStringLiteral("S"));
        const QString kind = QString::fromLatin1(c.kind);
        if (const auto* code = std::get_if<LoopbackCode>(&answer)) {
            EXPECT_EQ(kind, QStringLiteral("code"));
            EXPECT_EQ(code->code, QString::fromLatin1(c.value));
        } else if (const auto* error = std::get_if<LoopbackError>(&answer)) {
            EXPECT_EQ(kind, QStringLiteral("error"));
            EXPECT_EQ(error->error, QString::fromLatin1(c.value));
            EXPECT_EQ(error->cancelled(), error->error == u"access_denied");
        } else {
            // Stale and ignored share one type and differ only in its flag. std::get throws if the
            // answer holds another alternative.
            EXPECT_EQ(kind, std::get<LoopbackIgnored>(answer).stale ? QStringLiteral("stale") : QStringLiteral("ignored"));
        }
    }
}

TEST(GoogleDesktopAuth, TheAuthorizationUrlCarriesTheParametersInOrder) {
    const QUrl url = GoogleDesktopAuth::authorizationUrl(QStringLiteral("ch"), QStringLiteral("n+1"),
                                                         QStringLiteral("http://127.0.0.1:5000"), QStringLiteral("st"));
    const QString query = url.query(QUrl::FullyEncoded);
    // Comparing the whole text pins both order and escaping: n+1 goes out as n%2B1, since a bare
    // plus can be read as a space. arg() fills the lowest-numbered marker, %1, and so leaves %2F,
    // %3A and %20 alone.
    EXPECT_EQ(query, QStringLiteral("client_id=%1&redirect_uri=http%3A%2F%2F127.0.0.1%3A5000&response_type=code"
                                    "&scope=openid%20email%20profile&code_challenge=ch&code_challenge_method=S256"
                                    "&state=st&nonce=n%2B1&prompt=select_account")
                         .arg(QString::fromLatin1(QUrl::toPercentEncoding(Site::googleClientId()))));
    EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("nonce"), QUrl::FullyDecoded), QStringLiteral("n+1"));
}

TEST(GoogleDesktopAuth, MatchesTheNonceOfTheToken) {
    EXPECT_TRUE(GoogleDesktopAuth::nonceMatches(tokenWith(R"({"nonce":"abc","email":"a@b"})"), QStringLiteral("abc")));
    EXPECT_FALSE(GoogleDesktopAuth::nonceMatches(tokenWith(R"({"nonce":"other"})"), QStringLiteral("abc")));
    // Claims that are an array, bytes that are no JSON, two parts instead of three and a character
    // outside the alphabet all end as no match or no claims, not as an exception.
    EXPECT_FALSE(GoogleDesktopAuth::nonceMatches(tokenWith(R"(["abc"])"), QStringLiteral("abc")));
    EXPECT_FALSE(GoogleDesktopAuth::nonceMatches(tokenWith("\xff\xfe"), QStringLiteral("abc")));
    EXPECT_FALSE(GoogleDesktopAuth::nonceMatches(QStringLiteral("only.two"), QStringLiteral("abc")));
    EXPECT_FALSE(GoogleDesktopAuth::claimsOf(QStringLiteral("a.b!c.d")).has_value());
}

TEST(GoogleDesktopAuth, AnErrorIsBoundedAndPrintableBeforeItIsLogged) {
    // One visible character, but two UTF-16 units, and the limit counts units.
    const QString emoji = QStringLiteral("\U0001F600");
    struct Case {
        const char* name;
        QString error;
        QString expected;
    };
    const QString limit(GoogleDesktopAuth::errorTextLimit, u'x');
    // Control characters and the direction override U+202E are replaced one for one, so a line
    // break of two characters gives two marks. Text at the limit stays whole; one unit more is cut
    // and gets an ellipsis. In the row with the pair across the limit, a cut exactly there would
    // leave half a pair, so it falls one unit earlier.
    const Case cases[] = {
        {"plain", QStringLiteral("access_denied"), QStringLiteral("access_denied")},
        {"controls", QStringLiteral("a\r\nb\tc\u001b[0m\u202e"), QStringLiteral("a\uFFFD\uFFFDb\uFFFDc\uFFFD[0m\uFFFD")},
        {"at the limit", limit, limit},
        {"over the limit", limit + u'y', limit + u'…'},
        {"a pair across the limit", limit.left(GoogleDesktopAuth::errorTextLimit - 1) + emoji,
         limit.left(GoogleDesktopAuth::errorTextLimit - 1) + u'…'},
        {"a pair inside", QStringLiteral("ok ") + emoji, QStringLiteral("ok ") + emoji},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GoogleDesktopAuth::loggableError(c.error), c.expected);
    }
}

TEST(GoogleDesktopAuth, TheResultPageEscapesItsTexts) {
    // The first text lands in the paragraph and the second in the title, where quotes are escaped
    // too.
    const QString page = GoogleDesktopAuth::page(QStringLiteral("<b>&"), QStringLiteral("Sign-in \"x\""), false);
    EXPECT_TRUE(page.startsWith(QStringLiteral("<!DOCTYPE html>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<title>Sign-in &quot;x&quot; | Orvane Cloud</title>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<p>&lt;b&gt;&amp;</p>")));
    EXPECT_FALSE(page.contains(QStringLiteral("<b>&")));
}
