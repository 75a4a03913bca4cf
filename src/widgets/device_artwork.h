#pragma once

#include "widgets/artwork_tier.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class Halo;
class QVariantAnimation;
struct RozorOdive;

// The drawing of a rented phone: body, bezel, sheen and a screen showing the phone's picture
// or a drawn screen, in one of four finishes. Drawn in fixed colours, the same in both
// palettes; nothing in it reacts to the pointer. Only the screen of a phone being set up
// moves (a band of light sweeping across it).
class DeviceArtwork : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        qreal width = 96;
        qreal height = 205;
        ArtworkDetail detail = ArtworkDetail::clock;
        bool highlight = false;   // gold bezel whatever the tier
        QString clockText = QStringLiteral("21:42");
        std::optional<QByteArray> picture = std::nullopt;   // encoded; it replaces the drawn screen
        bool dimmed = false;
        ArtworkTier tier = ArtworkTier::standard;
    };

    static constexpr int sweepPeriodMs = 1800;

    explicit DeviceArtwork(Inputs inputs, QWidget* parent = nullptr);
    ~DeviceArtwork() override;

    // The artwork of a phone: its picture (never while it is set up) or its state's screen.
    static DeviceArtwork* forDevice(const RozorOdive& phone, qreal width, qreal height, QWidget* parent = nullptr);
    static Inputs inputsFor(const RozorOdive& phone, qreal width, qreal height);
    // The height that gives a phone this wide a 9 : 20 screen.
    static qreal outlineHeightFor(qreal width);

    // Derived values of a drawing.
    static qreal bezelOf(const Inputs& inputs);
    static qreal cornerRadiusOf(qreal width);
    static bool isLit(const Inputs& inputs) { return inputs.detail != ArtworkDetail::off || inputs.picture.has_value(); }
    static QColor bodyColorOf(const Inputs& inputs);
    static qreal tierLiftOf(const Inputs& inputs);
    static qreal clockSizeOf(qreal width);
    static bool castsShadow(const Inputs& inputs) { return inputs.tier == ArtworkTier::flagship; }
    // The screen inside a phone drawn in `box`.
    static QRectF screenRectOf(const Inputs& inputs, const QRectF& box);
    // How far the flagship's shadow reaches past the box.
    static qreal shadowReach();

    // Paints a phone into `box` (its top-left; the size is the inputs'). `picture` is the
    // decoded picture, null while it decodes or when it cannot be; `sweep` the position of
    // the set-up screen's band of light (0..1), none for a still screen. The shadow is left
    // to paintShadow(), since it reaches past the box.
    static void paint(QPainter& painter, const QRectF& box, const Inputs& inputs, const QImage* picture,
                      std::optional<qreal> sweep = std::nullopt);
    // The same from a finished rendering kept per look and device pixel ratio: a grid repaints
    // hundreds of phones, and a drawing only changes with its inputs. Only the sweep is painted
    // afresh. `box` should sit on whole pixels.
    static void paintCached(QPainter& painter, const QRectF& box, const Inputs& inputs, const QImage* picture,
                            std::optional<qreal> sweep = std::nullopt);
    static void paintShadow(QPainter& painter, const QRectF& box, const Inputs& inputs);

    const Inputs& inputs() const { return inputs_; }
    // The owner's rebuild: the picture on show stays until a new one has decoded.
    void setInputs(Inputs inputs);
    // The whole drawing at this opacity (a phone page fades a phone that is not in use).
    void setOpacity(qreal opacity);
    qreal opacity() const { return opacity_; }
    // A drawn clock that runs (the welcome's night scene).
    void setClockText(const QString& text);
    // The decoded picture on show: the newest one decoded, while a newer one decodes.
    const QImage& shownPicture() const { return shown_; }
    bool isSweeping() const;
    std::optional<qreal> sweep() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void takePicture(const QImage& image);
    void followMotion();
    void ensureShadow();

    Inputs inputs_;
    QImage shown_;
    qreal opacity_ = 1;
    bool decodedCurrent_ = false;   // shown_ is the decoded form of inputs_.picture
    QVariantAnimation* sweep_ = nullptr;
    QPointer<Halo> shadow_;   // lives in an ancestor, which may delete it first
};
