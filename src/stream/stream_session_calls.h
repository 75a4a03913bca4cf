#pragma once

#include "records/api_stream_session.h"

#include <QString>

#include <memory>

class RozorOdiveApi;
class StreamService;

// The service side of a phone's stream: the client behind the stream's narrow interface, and
// the gateway a session names.
namespace StreamSessionCalls {

// The client as a stream sees it; it answers nothing once the client is gone.
std::shared_ptr<StreamService> serviceOf(RozorOdiveApi& api);
// The session's gateway with a loopback host replaced by the service's host, as dialled.
QString gatewayUrl(const ApiStreamSession& session);

}  // namespace StreamSessionCalls
