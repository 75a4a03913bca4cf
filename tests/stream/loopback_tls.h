#pragma once

#include <QSslConfiguration>

namespace stream_test {

// A server configuration for 127.0.0.1 with a self-signed certificate (valid 2000-2100),
// for loopback tests only; the key protects nothing.
QSslConfiguration loopbackServerTls();

// Makes the process trust that certificate for as long as it lives.
class TrustLoopbackCertificate {
public:
    TrustLoopbackCertificate();
    ~TrustLoopbackCertificate();

private:
    QSslConfiguration previous_;
};

}  // namespace stream_test
