#include "loopback_tls.h"

#include <QSslCertificate>
#include <QSslKey>

namespace stream_test {

namespace {

const char certificatePem[] = R"(-----BEGIN CERTIFICATE-----
MIIBWzCCAQKgAwIBAgIBATAKBggqhkjOPQQDAjAUMRIwEAYDVQQDDAkxMjcuMC4w
LjEwIBcNMDAwMTAxMDAwMDAwWhgPMjEwMDAxMDEwMDAwMDBaMBQxEjAQBgNVBAMM
CTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABGbTgtRI7Cv3rS7Z
e1TyxE3RDYfXaI/yLvSGy/eka/kzt/dF75s2PmxxKKC1TqAvPzNmeGQ6r4R98fiy
BJ+T8xmjQzBBMA8GA1UdEQQIMAaHBH8AAAEwDwYDVR0TAQH/BAUwAwEB/zAdBgNV
HQ4EFgQUsnCyxFdwElAFgPVXGPG+AM4B9GswCgYIKoZIzj0EAwIDRwAwRAIgc1xK
HAabQ+tCNVyrWvv60CCY3MsnsIMTA/l4q5GeO3kCIDVkXxbRd8sAYbnhn5Tnt0DU
jYek6LsUutrAHomoyUBK
-----END CERTIFICATE-----
)";

const char keyPem[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgbT9TYhF6cEpHK6AD
McMaM+xAGQinFdeB7hDdjqIKDzOhRANCAARm04LUSOwr960u2XtU8sRN0Q2H12iP
8i70hsv3pGv5M7f3Re+bNj5scSigtU6gLz8zZnhkOq+EffH4sgSfk/MZ
-----END PRIVATE KEY-----
)";

QSslCertificate certificate() { return QSslCertificate(QByteArray(certificatePem), QSsl::Pem); }

}  // namespace

QSslConfiguration loopbackServerTls() {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate());
    tls.setPrivateKey(QSslKey(QByteArray(keyPem), QSsl::Ec, QSsl::Pem));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

TrustLoopbackCertificate::TrustLoopbackCertificate() : previous_(QSslConfiguration::defaultConfiguration()) {
    QSslConfiguration trusting = previous_;
    trusting.addCaCertificate(certificate());
    QSslConfiguration::setDefaultConfiguration(trusting);
}

TrustLoopbackCertificate::~TrustLoopbackCertificate() { QSslConfiguration::setDefaultConfiguration(previous_); }

}  // namespace stream_test
