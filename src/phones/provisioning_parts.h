#pragma once

#include "theme/app_text_style.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class ClockRun;
class DeviceArtwork;
class PrimaryButton;
class QScrollArea;
class QSpacerItem;
class QVBoxLayout;
class ScaleFadeEffect;
class Spinner;
class StyledText;

// The pieces of the set-up page of a new phone (ProvisioningScreen): its size class and frame,
// the busy artwork, the step lines with their check marks, and the failure view.
namespace provisioning {

inline constexpr int buttonHeight = 54;   // the pages' primary buttons

// Large pages take the bigger artwork and title. Both limits must hold: a wide but short
// window (1000 × 600) stays small.
struct Scale {
    static constexpr int largeWidth = 720;
    static constexpr int largeHeight = 640;

    bool large = false;

    // From the window the view lies in (its own size while it has none).
    static Scale of(const QWidget* context);
    static Scale forWindow(QSize window);

    QSizeF artwork() const;
    // The display face, bold, slightly tightened: 34 on 41 when large, 26 on 32 otherwise.
    AppTextStyle titleStyle() const;
    int sectionGap() const { return large ? 40 : 34; }
};

// Text laid out line by line at its style's line height, hard breaks kept, each line centred
// (or aligned as given). A screen reader reads the whole text.
StyledText* linedText(const QString& text, std::function<AppTextStyle()> style, Qt::Alignment alignment = Qt::AlignHCenter);

// Swaps its one view for another, the old one fading out over the new one fading in. Both are
// centred in the box, which is as big as the larger of the two while they cross.
class CrossFade : public QWidget {
    Q_OBJECT
public:
    CrossFade(std::chrono::milliseconds duration, QWidget* parent = nullptr);

    QWidget* current() const { return current_; }
    // The old view goes (deleted) and `next` comes in, faded when the box is shown.
    void swap(QWidget* next);
    bool isFading() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    void fadeStep();
    int currentHeight(int width) const;

    QPointer<QWidget> current_;
    QPixmap leaving_;
    ScaleFadeEffect* entering_ = nullptr;
    ClockRun* run_;
};

// The page frame of both the progress and the failure layouts. From a height of 760 the column
// fills the page and its flexible gaps share the free height; below it every flexible gap is a
// fixed 28 and the column scrolls at its natural height. Content: at most 440 wide, centred,
// with insets of 32 at the sides and 60 (tall) or 24 at the top.
class Frame : public QWidget {
    Q_OBJECT
public:
    static constexpr int tallHeight = 760;
    static constexpr int maxWidth = 440;
    static constexpr int sideInset = 32;
    static constexpr int tallTopInset = 60;
    static constexpr int shortTopInset = 24;
    static constexpr int fixedGap = 28;

    explicit Frame(QWidget* parent = nullptr);

    void addWidget(QWidget* widget, Qt::Alignment alignment = Qt::AlignHCenter);
    void addSpacing(int size);
    // A gap that takes its share (`weight`) of the free height while the page is tall.
    void addFlexible(int weight);

    bool isTall() const { return tall_; }
    QWidget* column() const { return column_; }
    QScrollArea* scrollArea() const { return scroll_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Flexible {
        QSpacerItem* item;
        int index;
        int weight;
    };
    void applyHeight();

    QScrollArea* scroll_;
    QWidget* column_;
    QVBoxLayout* layout_;
    QSpacerItem* tail_;   // keeps a short page's column at the top
    QList<Flexible> flexibles_;
    bool tall_ = true;
    bool applied_ = false;   // the spacers follow tall_
};

// The artwork of a phone being set up: the set-up screen with the broadcast glyph over it.
class Device : public QWidget {
    Q_OBJECT
public:
    explicit Device(Scale scale, QWidget* parent = nullptr);

    DeviceArtwork* artwork() const { return artwork_; }
    void setScale(Scale scale);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    Scale scale_;
    DeviceArtwork* artwork_;
    QWidget* glyph_ = nullptr;
};

// The lit artwork of a phone that is ready.
DeviceArtwork* readyArtwork(Scale scale, QWidget* parent = nullptr);

// The tick of a finished step: a polyline on a 24 × 24 grid scaled to the box.
struct Check {
    static void paint(QPainter& painter, const QRectF& box, const QColor& color);
};

// The mark of a finished step: a disc in the online colour holding the tick, popping in once
// when it is made: 0.6 → 1.1 over the first 60 % of 200 ms, back to 1.0 over the rest, each
// leg eased out.
class CheckCircle : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pop{200};
    static constexpr qreal startScale = 0.6;
    static constexpr qreal peakScale = 1.1;
    static constexpr qreal peakAt = 0.6;
    static constexpr int side = 22;   // the disc at rest
    // Room around the disc for the pop's overshoot (1.1 × 22), which would otherwise be clipped.
    static constexpr int bleed = 2;
    static constexpr int box = side + 2 * bleed;
    static constexpr int tickSide = 11;

    explicit CheckCircle(QWidget* parent = nullptr);

    qreal scale() const;
    bool isPopping() const;
    // The scale at `t` (0..1) of the pop.
    static qreal scaleAt(qreal t);

    QSize sizeHint() const override { return {box, box}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ClockRun* run_;
};

// One step of the set-up: a 22 px mark, 12 px, then the label, with the check's bleed around
// the mark (lines stacked 15 apart leave 15 - 2 × bleed between them). Done: the check; current: a
// spinner; waiting: an empty ring. Changes are made in place, so a done step's check pops
// once only.
class StepLine : public QWidget {
    Q_OBJECT
public:
    enum class State { waiting, current, done };

    explicit StepLine(const QString& label, QWidget* parent = nullptr);

    QString label() const { return label_; }
    State state() const { return state_; }
    void setState(State state);
    // The mark on show: the check circle when done, the spinner when current.
    CheckCircle* check() const { return check_; }
    Spinner* spinner() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    AppTextStyle labelStyle() const;
    QRect markRect() const;
    QRect checkRect() const;   // the mark with the check's bleed
    static int labelLeft();

    QString label_;
    State state_ = State::waiting;
    QPointer<CheckCircle> check_;
    QPointer<Spinner> spinner_;
};

// The failure view: a set-up that failed (the phone removed and refunded) or a phone that was
// not brought back (kept as it was). Its buttons only navigate.
class FailedBody : public QWidget {
    Q_OBJECT
public:
    FailedBody(const QString& deviceId, const QString& name, bool removed, QWidget* parent = nullptr);

    void setFailure(const QString& name, bool removed);
    const QString& name() const { return name_; }
    bool removed() const { return removed_; }

    static QString titleFor(const QString& name, bool removed);
    static QString bodyFor(const QString& name, bool removed);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void primary();
    void backToDevices();

    QString deviceId_;
    QString name_;
    bool removed_;
    Frame* frame_;
    StyledText* title_;
    StyledText* body_;
    PrimaryButton* button_;
};

}  // namespace provisioning
