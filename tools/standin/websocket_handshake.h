#pragma once

#include <QString>

#include <optional>

class QHttpServerRequest;

// Whether a request asks to become a websocket ("Upgrade: websocket"), and what keeps it
// from being an opening handshake that can be upgraded: none when it is one. Qt hands such a
// request to its websocket server, which drops a faulty one without a word, so the stand-in
// checks first and answers the fault itself.
bool asksForWebSocket(const QHttpServerRequest& request);
std::optional<QString> handshakeFault(const QHttpServerRequest& request);
