#pragma once

#include "util/lifetime.h"
#include "widgets/press_scale.h"
#include "widgets/row_pool.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

struct IconSpec;

// One hit of the universal search as its row shows it, keyed by where it came from and its id
// there (a phone's id, a place's label, a plan's id, a guide's or a post's slug).
struct SearchResult {
    enum class Source { phone, place, plan, guide, news };

    Source source = Source::place;
    QString id;
    QString title;
    QString detail;   // the second line; "" for none
    QString value;    // at the end of the row; "" for none
    const IconSpec* icon = nullptr;

    bool operator==(const SearchResult&) const = default;
};

// The face of one result: a settings row's icon, label, status line, value and chevron, painted.
class SearchResultRow : public PressScale {
    Q_OBJECT
public:
    explicit SearchResultRow(QWidget* parent = nullptr);

    void bind(const SearchResult& result);
    const SearchResult& result() const { return result_; }
    QString faceText() const override;

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;

private:
    SearchResult result_;
};

// The rows of one result group in a settings group's bordered box. Only the rows inside the
// scrolling viewport, one more at each end, and the focused row exist as widgets. A row keeps its
// result (by source and id) while that result stays among them, so the focus never moves to
// another result; rows that leave are handed to results that come into view.
class SearchResultGroup : public QWidget {
    Q_OBJECT
public:
    using Handler = std::function<void(const SearchResult& result)>;

    explicit SearchResultGroup(Handler handler, QWidget* parent = nullptr);

    // The rows shown, in order; the same list again changes nothing.
    void setResults(QList<SearchResult> results);
    const QList<SearchResult>& results() const { return results_; }
    // The viewport the group scrolls in: rows are made for the part of the group inside it.
    void setViewport(QWidget* viewport);
    // Lays the rows out for the part in view; the page calls it as it scrolls.
    void placeRows();
    // The row widgets made, top to bottom.
    QList<SearchResultRow*> rowsInView() const;
    // The row widget of a result while it is in view, else null.
    SearchResultRow* rowOf(SearchResult::Source source, const QString& id) const;

    static int rowHeight(const SearchResult& result);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int totalHeight() const;
    int indexOf(const SearchResult& result) const;   // by source and id; -1 when gone

    Handler handler_;
    QList<SearchResult> results_;
    std::vector<int> tops_;   // each row's top inside the box, and the box's inner bottom last
    QPointer<QWidget> viewport_;
    RowPool<SearchResultRow> pool_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
