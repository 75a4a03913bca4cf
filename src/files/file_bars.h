#pragma once

#include "widgets/press_scale.h"

#include <QWidget>

struct IconSpec;

// An action of the file manager's bars: icon and label (the icon alone when compact), the
// label naming it for screen readers. Danger actions are drawn in the error colour, the
// filled one on the accent; without a handler it is disabled.
class FileBarAction : public PressScale {
    Q_OBJECT
public:
    enum class Tone { plain, filled, danger };

    FileBarAction(const IconSpec& icon, const QString& label, Action onTap, Tone tone = Tone::plain,
                  QWidget* parent = nullptr);

    QString label() const { return label_; }
    void setLabel(const QString& label);
    bool compact() const { return compact_; }
    void setCompact(bool compact);
    QString faceText() const override { return label_; }

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;

private:
    const IconSpec* icon_;
    QString label_;
    Tone tone_;
    bool compact_ = false;
};

// A sort head of the column heads: "Name", "Size" or "Modified", named "Sort by <head>"; the
// active one strong with a chevron for its direction, the others muted.
class FileSortHead : public PressScale {
    Q_OBJECT
public:
    FileSortHead(const QString& label, Qt::Alignment align, Action onTap, QWidget* parent = nullptr);

    void setActive(bool active, bool ascending);
    bool active() const { return active_; }
    bool ascending() const { return ascending_; }
    QString faceText() const override { return label_; }

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;

private:
    QString label_;
    Qt::Alignment align_;
    bool active_ = false;
    bool ascending_ = true;
};
