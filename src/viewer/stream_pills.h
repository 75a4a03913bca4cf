#pragma once

#include "models/preference_choices.h"
#include "phones/stream_sizes.h"
#include "widgets/press_scale.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

// One choice of the viewer's quality or resolution rows, in the viewer's dark look: gold when
// selected, outlined otherwise. Screen readers hear "<group>: <detail>".
class QualityPill : public PressScale {
    Q_OBJECT
public:
    static constexpr qreal pressScale = 0.96;
    static constexpr qreal borderWidth = 1;

    QualityPill(const QString& text, const QString& detail, const QString& group, bool selected, int height,
                Action tap, QWidget* parent = nullptr);

    QString text() const { return text_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    QString faceText() const override { return text_; }
    // The largest type size, up to the chip's, at which `text` fits a pill `width` wide.
    static qreal fittingTextSize(const QString& text, int width);
    // The size the row gives its pills: the one that fits them all, so they read alike.
    qreal textSize() const { return textSize_; }
    void setTextSize(qreal size);

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;

private:
    QString text_;
    bool selected_;
    int height_;
    qreal textSize_;
};

// Auto, High, Balanced and Saver in one row, and a line under it that says what the mode does.
// It only shows what it is given and reports taps, also of the selected pill.
class StreamQualityPills : public QWidget {
    Q_OBJECT
public:
    using Pick = std::function<void(StreamQualityChoice)>;
    static constexpr int gap = 6;

    StreamQualityPills(StreamQualityChoice mode, std::optional<StreamQualityChoice> current, Pick pick, int height,
                       QWidget* parent = nullptr);

    void setState(StreamQualityChoice mode, std::optional<StreamQualityChoice> current);
    static QString hint(StreamQualityChoice mode, std::optional<StreamQualityChoice> current);
    QString hintText() const;
    const QList<QualityPill*>& pills() const { return pills_; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<QualityPill*> pills_;
    QLabel* hint_;
    int height_;
};

// One pill per stream size, in the order given; the one whose short side is the phone's stored
// width is selected (none without one).
class StreamResolutionPills : public QWidget {
    Q_OBJECT
public:
    using Pick = std::function<void(int shortSide, int longSide)>;
    static constexpr int gap = 6;

    StreamResolutionPills(QList<StreamSize> sizes, std::optional<int> currentShortSide, Pick pick, int height,
                          QWidget* parent = nullptr);

    void setCurrent(std::optional<int> currentShortSide);
    // The pills are made again only when the sizes differ from those shown.
    void setSizes(QList<StreamSize> sizes, std::optional<int> currentShortSide);
    const QList<QualityPill*>& pills() const { return pills_; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Pick pick_;
    QList<StreamSize> sizes_;
    QList<QualityPill*> pills_;
    int height_;
};
