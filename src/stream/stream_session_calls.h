#pragma once

#include "records/api_stream_session.h"

#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

class RozorOdiveApi;

// The service calls around a viewer's stream session, for the viewer, which sees the client
// only through its type: a session is created for a phone and closed when the viewer is done.
namespace StreamSessionCalls {

// The client, guarded, for holders that know it only by name.
using Client = QPointer<QObject>;
Client clientOf(RozorOdiveApi& api);

// Throws ApiException as the service refuses.
QCoro::Task<ApiStreamSession> create(Client client, QString deviceId);
// Best effort: never fails, and does nothing once the client is gone.
QCoro::Task<> close(Client client, QString sessionId);
// The session's gateway with a loopback host replaced by the service's host, as dialled.
QString gatewayUrl(const ApiStreamSession& session);

}  // namespace StreamSessionCalls
