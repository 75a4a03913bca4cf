#pragma once

#include <QList>
#include <QString>

#include <optional>

// One page of a listing fetched by cursor.
template <class T>
struct Page {
    QList<T> items;                     // in the answer's order
    std::optional<QString> nextCursor;  // none on the last page
};
