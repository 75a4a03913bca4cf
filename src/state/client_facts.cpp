/*
 * Gathers version, user agent, host name, system release and service address into one value,
 * asking their sources again on each call.
 */
#include "state/client_facts.h"

#include "api/api_config.h"
#include "api/client_identity.h"

ClientFacts ClientFacts::current() {
    return ClientFacts{.appVersion = ClientIdentity::appVersion(),
                       .userAgent = ClientIdentity::userAgent(),
                       .hostName = ClientIdentity::hostName(),
                       .osRelease = ClientIdentity::osRelease(),
                       .apiBase = ApiConfig::baseUrl()};
}
