#pragma once

#include "reply.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct Request;

// Routes by method and path. A pattern's "{}" segments match one path segment each, which is
// percent-decoded before the route sees it, so "a%2Fb" is the one id "a/b".
class Router {
public:
    enum class Access { open, bearer };
    using Handler = std::function<Reply(Request&)>;
    struct Route {
        QByteArray method;
        QStringList segments;
        Access access;
        Handler handler;
    };

    void add(const QByteArray& method, const QString& pattern, Access access, Handler handler);

    // The route serving the request, with its ids stored in request.ids; null when none does.
    // Throws a Refusal when an id is not valid text.
    const Route* find(Request& request) const;

private:
    QList<Route> routes_;
};
