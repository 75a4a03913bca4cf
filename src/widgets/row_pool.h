#pragma once

#include <QList>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

// The row widgets of a long list, made for the rows in view only: made when more rows are in
// view than ever before, hidden when fewer are, and handed other items as the list scrolls, so
// a thousand items scroll as fast as a handful. The pool's parent owns the rows.
template <class Row>
class RowPool {
public:
    explicit RowPool(std::function<Row*()> make) : make_(std::move(make)) {}

    // A row for each of the first `count` rows in view, in order, each handed the item at its
    // place; the rows past them are hidden.
    std::vector<Row*> take(size_t count) {
        while (rows_.size() < count) rows_.push_back(make_());
        for (size_t at = count; at < rows_.size(); ++at) rows_[at]->hide();
        return {rows_.begin(), rows_.begin() + qsizetype(count)};
    }

    // A row for each key of `wanted`, in order. A shown row whose item is wanted keeps it, so its
    // focus and hover stay; the other keys go to the rows left over, never to one holding the
    // focus. The rows not handed out are hidden.
    template <class Key, class KeyOf>
    std::vector<Row*> take(const std::vector<Key>& wanted, KeyOf keyOf) {
        std::vector<Row*> rowFor(wanted.size(), nullptr);
        std::vector<bool> taken(rows_.size(), false);
        for (size_t at = 0; at < rows_.size(); ++at) {
            if (rows_[at]->isHidden()) continue;
            const Key key = keyOf(std::as_const(*rows_[at]));
            for (size_t w = 0; w < wanted.size(); ++w)
                if (!rowFor[w] && key == wanted[w]) {
                    rowFor[w] = rows_[at];
                    taken[at] = true;
                    break;
                }
        }
        size_t spare = 0;
        for (size_t w = 0; w < wanted.size(); ++w) {
            if (rowFor[w]) continue;
            while (spare < rows_.size() && (taken[spare] || rows_[spare]->hasFocus())) ++spare;
            if (spare == rows_.size()) {
                rows_.push_back(make_());
                taken.push_back(false);
            }
            rowFor[w] = rows_[spare];
            taken[spare] = true;
        }
        for (size_t at = 0; at < rows_.size(); ++at)
            if (!taken[at]) rows_[at]->hide();
        return rowFor;
    }

    // The rows not hidden, in the order they were made.
    QList<Row*> shown() const {
        QList<Row*> rows;
        for (Row* row : rows_)
            if (!row->isHidden()) rows << row;
        return rows;
    }

private:
    std::function<Row*()> make_;
    std::vector<Row*> rows_;
};
