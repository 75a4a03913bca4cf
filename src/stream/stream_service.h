#pragma once

#include "records/api_stream_session.h"

#include <QString>
#include <qcoro/qcorotask.h>

// What one phone's stream asks of the service: a session for the phone, its ticket renewed,
// and its close.
// Coroutines that outlive the stream's holder keep the service alive by its shared pointer.
class StreamService {
public:
    virtual ~StreamService() = default;

    // Throws ApiException as the service refuses.
    virtual QCoro::Task<ApiStreamSession> createSession(QString deviceId) = 0;
    // Best effort: never fails, and does nothing once the client is gone.
    virtual QCoro::Task<> closeSession(QString sessionId) = 0;
    // A fresh ticket for the session; throws ApiException as the service refuses.
    virtual QCoro::Task<ApiStreamSession> reissueTicket(QString sessionId) = 0;
    // Once the service has shown it cannot re-issue tickets, new sessions only, for every
    // stream of the client.
    virtual bool reissueUnsupported() const = 0;
    virtual void setReissueUnsupported() = 0;
};
