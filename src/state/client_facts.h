#pragma once

#include <QString>

// What this client tells about itself where screens show it (the developer page, diagnostics
// for a support thread): the identity the service sees and the service address in use.
struct ClientFacts {
    QString appVersion;
    QString userAgent;
    QString hostName;    // "" when unknown
    QString osRelease;   // "" when unknown
    QString apiBase;     // the service's base address in use, without a trailing "/"

    static ClientFacts current();
};
