/*
 * Plays the browser's part in sign-in tests. The constructor takes over the launcher's opener and
 * records each URL the app wants opened; consent fetches that URL, follows the link for the chosen
 * account and returns the redirect target; send delivers that target to the app's loopback server
 * over raw sockets. The PendingPage it returns collects the answer while the test carries on, and
 * wait hands it over. Socket signals arrive only while the event loop runs, so the steps that
 * depend on them go through waitUntil.
 */
#include "support/browser_player.h"

#include "platform/launcher.h"
#include "support/run_task.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace test {

namespace {

const QByteArray userAgent = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Safari/537.36";
const QByteArray accept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";

// The status, headers and body of a whole HTTP answer; status 0 while the head is incomplete.
BrowserPage parsed(const QByteArray& raw) {
    BrowserPage page;
    // The empty line that ends an HTTP head. Until it has arrived the default page is returned.
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (end < 0) return page;
    // Splitting at the line feed leaves a carriage return on each line, which the trimmed calls
    // remove.
    const QList<QByteArray> lines = raw.left(end).split('\n');
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    // "HTTP/1.1 200 OK" splits into three parts, of which the second gives 200. A part that is not
    // a number gives 0.
    page.status = statusLine.size() >= 2 ? statusLine[1].toInt() : 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Only the first colon separates, so a URL in a value keeps its own. Lines without a name
        // before the colon are skipped.
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) page.headers.append({lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed()});
    }
    page.body = raw.mid(end + 4);
    return page;
}

}  // namespace

// Stored names are already in lower case, so only the argument is converted. The first of several
// equal headers wins, and an absent one gives the same empty value as an empty one; hasHeader
// tells those apart.
QByteArray BrowserPage::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key == name.toLower()) return value;
    return {};
}

bool BrowserPage::hasHeader(const QByteArray& name) const {
    for (const auto& entry : headers)
        if (entry.first == name.toLower()) return true;
    return false;
}

// Lives on the heap because the socket handlers in send keep a plain pointer to it, which has to
// stay valid when the PendingPage is moved.
struct PendingPage::Connection {
    std::unique_ptr<QTcpSocket> idle;      // connected ahead of time and never used, as browsers do
    std::unique_ptr<QTcpSocket> request;
    QByteArray received;
    bool closed = false;

    bool complete() const {
        // A closed connection counts as complete whatever arrived, even nothing, so that a failed
        // one ends the wait.
        if (closed) return true;
        const BrowserPage page = parsed(received);
        if (page.status == 0) return false;
        // Without a content-length only the closing of the connection can mark the end. With a
        // length of 12 and 10 body bytes received, the answer is still incomplete.
        return page.hasHeader("content-length") && page.body.size() >= page.header("content-length").toLongLong();
    }
};

PendingPage::PendingPage(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}
// Defaulted here and not in the class, because destroying the unique_ptr needs the full definition
// of Connection.
PendingPage::PendingPage(PendingPage&&) noexcept = default;
PendingPage::~PendingPage() = default;

// Looks only at what has been received so far; it does not wait or run the event loop.
bool PendingPage::answered() const { return connection_->complete(); }

BrowserPage PendingPage::wait() {
    Connection& c = *connection_;
    // The check does not stop the function, so after a timeout the caller gets what did arrive,
    // with status 0 if the head was incomplete.
    EXPECT_TRUE(waitUntil([&] { return c.complete(); })) << "the loopback server never answered";
    BrowserPage page = parsed(c.received);
    if (page.hasHeader("content-length")) page.body.truncate(page.header("content-length").toLongLong());
    return page;
}

BrowserPlayer::BrowserPlayer() {
    Launcher::setOpener([this](const std::string& url, std::string& error) {
        // The URL is recorded before the refusal is decided, so a test can see it in both cases.
        // Strict mode makes a malformed URL invalid instead of repairing it.
        opened_.append(QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode));
        if (refuse_) error = "no browser";
        return !refuse_;
    });
}

// The opener holds a pointer to this object, so it must be taken back before the object goes.
BrowserPlayer::~BrowserPlayer() { Launcher::setOpener({}); }

QUrl BrowserPlayer::waitForOpened(int count) {
    EXPECT_TRUE(waitUntil([&] { return opened_.size() >= count; })) << "the app opened no browser";
    // Gives the latest URL, not the one at position count: with a count of 2 and three URLs
    // opened, it is the third.
    return opened_.size() >= count ? opened_.last() : QUrl();
}

BrowserPage BrowserPlayer::get(const QUrl& url) {
    QNetworkRequest request(url);
    // Redirects are left to the caller, since consent needs the 302 answer itself and its location
    // header.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("user-agent", userAgent);
    request.setRawHeader("accept", accept);
    std::unique_ptr<QNetworkReply> reply(network_.get(request));
    EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    BrowserPage page;
    page.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    for (const auto& [name, value] : reply->rawHeaderPairs()) page.headers.append({name.toLower(), value});
    page.body = reply->readAll();
    return page;
}

QUrl BrowserPlayer::consent(const QString& email) {
    const QUrl address = waitForOpened();
    // The server may redirect at once, in which case there is no page to click through and the
    // block below is skipped.
    BrowserPage page = get(address);
    if (page.status == 200) {
        // The page's links, with "&amp;" as the browser reads it.
        const QString label = email.isEmpty() ? QStringLiteral("Cancel") : QStringLiteral("Continue as ") + email.toHtmlEscaped();
        // The label is escaped because an email address can hold characters such as the dot and
        // plus that have a meaning in a pattern.
        const QRegularExpression link(QStringLiteral("<a [^>]*href=\"([^\"]+)\"[^>]*>") + QRegularExpression::escape(label) +
                                      QStringLiteral("</a>"));
        const QRegularExpressionMatch match = link.match(page.text());
        if (!match.hasMatch()) {
            ADD_FAILURE() << "no \"" << label.toStdString() << "\" on the consent page: " << page.text().toStdString();
            return {};
        }
        // The link may be relative, so it is resolved against the page's address.
        page = get(address.resolved(QUrl(match.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&")))));
    }
    if (page.status != 302) {
        ADD_FAILURE() << "the consent step answered " << page.status << ": " << page.text().toStdString();
        // An empty URL tells signInAs that the failure has already been reported.
        return {};
    }
    return QUrl::fromEncoded(page.header("location"), QUrl::StrictMode);
}

PendingPage BrowserPlayer::send(const QUrl& location) {
    auto connection = std::make_unique<PendingPage::Connection>();
    const QByteArray text = location.toEncoded(QUrl::FullyEncoded);
    // The target as the browser sends it: the path (at least "/") and the query, still encoded.
    const qsizetype authority = text.indexOf("//");
    qsizetype start = text.indexOf('/', authority + 2);
    const qsizetype query = text.indexOf('?', authority + 2);
    if (start < 0 || (query >= 0 && query < start)) start = query;
    QByteArray target = start < 0 ? QByteArray("/") : text.mid(start);
    if (target.startsWith('?')) target.prepend('/');
    // The location has to name its port, because port() gives -1 without one.
    const quint16 port = quint16(location.port());
    const QByteArray host = "127.0.0.1:" + QByteArray::number(port);

    connection->idle = std::make_unique<QTcpSocket>();
    connection->idle->connectToHost(QHostAddress::LocalHost, port);
    connection->request = std::make_unique<QTcpSocket>();
    QTcpSocket* socket = connection->request.get();
    PendingPage::Connection* c = connection.get();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [c, socket] { c->received += socket->readAll(); });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [c, socket] {
        // Picks up bytes that are still buffered before the connection is marked as closed.
        c->received += socket->readAll();
        c->closed = true;
    });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [c](QAbstractSocket::SocketError error) {
        // When the server closes the connection, the disconnected handler follows and reads the
        // rest first, so that case is left to it.
        if (error != QAbstractSocket::RemoteHostClosedError) c->closed = true;
    });
    socket->connectToHost(QHostAddress::LocalHost, port);
    // Also ends when the connection fails, so a refused port does not use up the whole wait.
    EXPECT_TRUE(waitUntil([&] { return socket->state() == QAbstractSocket::ConnectedState || c->closed; }));
    EXPECT_TRUE(waitUntil([&] { return connection->idle->state() == QAbstractSocket::ConnectedState; }));
    // The head in two writes, with the loop turned between them, so the server sees it partial.
    socket->write("GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n");
    // The first half must have left the socket's buffer, or both writes could go out together.
    EXPECT_TRUE(waitUntil([&] { return socket->bytesToWrite() == 0 || c->closed; }));
    drainEvents();
    socket->write("User-Agent: " + userAgent + "\r\nAccept: " + accept +
                  "\r\nAccept-Language: en-GB,en;q=0.9\r\nConnection: keep-alive\r\n\r\n");
    return PendingPage(std::move(connection));
}

BrowserPage BrowserPlayer::signInAs(const QString& email) {
    const QUrl location = consent(email);
    // Nothing is visited when the consent step failed; the empty page has no status.
    if (location.isEmpty()) return {};
    return visit(location);
}

bool BrowserPlayer::refused(quint16 port) {
    QTcpSocket socket;
    bool failed = false;
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &socket, [&] { failed = true; });
    socket.connectToHost(QHostAddress::LocalHost, port);
    waitUntil([&] { return failed || socket.state() == QAbstractSocket::ConnectedState; });
    // Only an actively refused connection counts. A port that accepts gives false, and so does a
    // wait that runs out.
    return failed && socket.error() == QAbstractSocket::ConnectionRefusedError;
}

}  // namespace test
