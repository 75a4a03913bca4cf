#pragma once

#include "stream/stream_input.h"

#include <QList>
#include <QSet>
#include <QString>

// How a text from the computer's clipboard goes to the phone: at most 20000 UTF-16 code
// units, line by line with the key "enter" between lines, each line in text messages of at
// most 500 code units. Neither cut ever splits a surrogate pair: the phone would get two
// broken characters instead of one whole.
struct PastePlan {
    static constexpr qsizetype limit = 20000;
    static constexpr qsizetype chunk = 500;

    QList<StreamInput> inputs;
    QSet<QString> lines;    // what the clipboard bridge must not echo back
    bool shortened = false;

    static PastePlan of(const QString& text);
    // The length of at most `most` code units from `from` that ends on a character boundary.
    static qsizetype whole(const QString& text, qsizetype from, qsizetype most);
};
