#pragma once

#include <QByteArrayList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QUrl>

namespace test {

// An https server on 127.0.0.1 that gives every request the same raw answer. While it lives,
// the process trusts its certificate, a self-signed one made for this test alone.
class TlsServer : public QObject {
public:
    explicit TlsServer(QByteArray answer) : answer_(std::move(answer)) {
        const QSslCertificate certificate(certificatePem);
        QSslConfiguration trusting = previous_;
        trusting.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);

        QSslConfiguration serving = QSslConfiguration::defaultConfiguration();
        serving.setLocalCertificate(certificate);
        serving.setPrivateKey(QSslKey(keyPem, QSsl::Ec));
        serving.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_.setSslConfiguration(serving);
        connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] { accept(); });
        server_.listen(QHostAddress::LocalHost, 0);
    }
    ~TlsServer() override { QSslConfiguration::setDefaultConfiguration(previous_); }

    QUrl url() const { return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(server_.serverPort())); }
    const QByteArrayList& requestLines() const { return requestLines_; }

private:
    void accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer = QByteArray()]() mutable {
                buffer += socket->readAll();
                while (buffer.contains("\r\n\r\n")) {   // requests here carry no body
                    requestLines_.append(buffer.left(buffer.indexOf("\r\n")));
                    buffer.remove(0, buffer.indexOf("\r\n\r\n") + 4);
                    socket->write(answer_);
                }
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    // P-256, CN and subject alternative name 127.0.0.1, valid from 2000 to 2999.
    static constexpr char certificatePem[] = R"(-----BEGIN CERTIFICATE-----
MIIBTzCB9qADAgECAhRqTffYkQS4PaYnVn1QBaeRE6Qt8jAKBggqhkjOPQQDAjAU
MRIwEAYDVQQDDAkxMjcuMC4wLjEwIBcNMDAwMTAxMDAwMDAwWhgPMjk5OTEyMzEw
MDAwMDBaMBQxEjAQBgNVBAMMCTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49
AwEHA0IABEoTLNH2T8pToN5fQ5k7En0P4K0jmgHzTqH+t04/qZFdb2d5EeJ4aYsG
pK/j5PCWHFbfuS6UWRdmUvUJwjCEjl+jJDAiMA8GA1UdEwEB/wQFMAMBAf8wDwYD
VR0RBAgwBocEfwAAATAKBggqhkjOPQQDAgNIADBFAiEAvysN4rBE3F/DSfM1eUA5
lsy/Td6TRe5nLSTVj7zeV7MCIDty9qcJOxEgtfkJxld3NltofaXEFHPGt981bc1c
0oCn
-----END CERTIFICATE-----
)";
    static constexpr char keyPem[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgaosu1Y2PGOIeOuzV
wW4gI5DzfAQRtAcbGlaoer5U2+ihRANCAARKEyzR9k/KU6DeX0OZOxJ9D+CtI5oB
806h/rdOP6mRXW9neRHieGmLBqSv4+TwlhxW37kulFkXZlL1CcIwhI5f
-----END PRIVATE KEY-----
)";

    QSslConfiguration previous_ = QSslConfiguration::defaultConfiguration();
    QSslServer server_;
    QByteArray answer_;
    QByteArrayList requestLines_;
};

}  // namespace test
