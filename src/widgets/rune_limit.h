#pragma once

#include <QString>

#include <functional>

// Rewrites a text field's text after an edit: given the text before and after, returns what the
// field keeps. Applied in order, each to the previous one's result.
using TextFormatter = std::function<QString(const QString& before, const QString& after)>;

// Limits a text to `max` runes (Unicode code points), not UTF-16 units: a character outside
// the basic plane counts once and is never split. An edit that goes over keeps the first `max`
// runes; the field puts the caret at the end of what it kept.
class RuneLimit {
public:
    explicit RuneLimit(int max) : max_(max) {}

    int max() const { return max_; }
    QString operator()(const QString& before, const QString& after) const;

    static int lengthOf(QStringView text);
    // The first `max` runes of `text`.
    static QString cut(const QString& text, int max);

private:
    int max_;
};
