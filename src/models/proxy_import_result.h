#pragma once

#include "models/saved_proxy.h"

#include <QList>
#include <QString>

// What an import of saved proxies made: the proxies created, in order, and the entries the
// service refused, by their zero-based position in the submitted list.
struct ProxyImportResult {
    struct Failure {
        int index = 0;
        QString message;

        friend bool operator==(const Failure&, const Failure&) = default;
    };

    QList<SavedProxy> created;
    QList<Failure> failed;
    // How many entries, from the first, the service has answered: each of them is either
    // created or failed. Less than the entries submitted only when a batch failed.
    int answered = 0;
};
