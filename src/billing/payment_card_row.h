#pragma once

#include "billing/payment_source.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class PaymentCardFace;
class QScrollArea;
class StyledText;

// A row of payment sources: one face per source, a note (alert icon, warning colour, two lines
// at most) under the faces that have one. Wrapping, the faces fill columns of at least 190 px
// with 12 px gaps, each card at most 246 wide; otherwise they form one line of 246 px cards
// that scrolls sideways. The owner keeps selection, dimming and notes and sets them anew.
class PaymentCardRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int gap = 12;
    static constexpr qreal columnWidth = 190;
    static constexpr qreal maxCardWidth = 246;
    static constexpr int noteRoom = 44;

    struct Config {
        QList<PaymentSource> sources;
        std::optional<int> selected;
        std::function<void(int index)> onTap;
        QSet<int> dimmed;
        QMap<int, QString> notes;
        bool wrap = true;
    };

    explicit PaymentCardRow(Config config, QWidget* parent = nullptr);

    // Updates the faces in place; faces are made anew only when the number of sources changes.
    void set(Config config);
    const QList<PaymentCardFace*>& faces() const { return faces_; }
    // The note under face `index`, "" when none.
    QString noteAt(int index) const;

    // The grid's columns and card width for `width` and `count` sources.
    static int columnsFor(qreal width, int count);
    static qreal cardWidthFor(qreal width, int columns);
    int columns() const { return columns_; }

    bool hasHeightForWidth() const override { return config_.wrap; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Note;
    // Places faces and notes for `width`; gives the height they take.
    int place(int width, bool apply);

    Config config_;
    QWidget* canvas_;
    QScrollArea* strip_ = nullptr;
    QList<PaymentCardFace*> faces_;
    QList<Note*> notes_;
    int columns_ = 1;
};
