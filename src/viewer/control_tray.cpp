/*
 * Builds and paints a card of phone controls: names, a connection row, quality and resolution
 * pills, a grid of round action tiles and two footer links. Data comes in through setInputs(),
 * which stores it in inputs_, passes values to the child widgets and lets rebuildTiles() turn the
 * result of looks() into tiles. Taps go back out through the callbacks in inputs_, looked up when
 * the tap happens, so new callbacks work without new buttons. There is no Qt layout: place()
 * positions the children by hand and heightForWidth() adds up the same rows, so the two must
 * change together.
 */
#include "viewer/control_tray.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"
#include "theme/shadows.h"
#include "util/clock.h"
#include "viewer/on_device_colors.h"
#include "viewer/snapshot_fade_effect.h"
#include "viewer/stream_pills.h"
#include "widgets/halo.h"
#include "widgets/spinner.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

// One line of text in a style, cut with an ellipsis; a screen reader reads the whole text.
class TrayText : public QWidget {
public:
    // The class stays outside the unnamed namespace because the header forward declares it and
    // ControlTray holds pointers to it. Mouse events pass through to the widget underneath.
    TrayText(AppTextStyle style, QWidget* parent) : QWidget(parent), style_(std::move(style)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setText(const QString& text) {
        // The same text again costs no repaint and no accessibility change.
        if (text == text_) return;
        text_ = text;
        setAccessibleName(text);
        update();
    }
    const QString& text() const { return text_; }
    // Rounded up to whole pixels, since place() and heightForWidth() count in ints: a line of 16.2
    // takes 17.
    int lineHeight() const { return int(std::ceil(style_.lineHeight())); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        style_.drawLine(p, rect(), text_, Qt::AlignLeft | Qt::AlignVCenter);
    }

private:
    AppTextStyle style_;
    QString text_;
};

namespace {

// Shared by tileHeight() and paintFace(), so the height reserved for the label matches the style
// it is drawn in.
AppTextStyle trayTileLabel() { return AppText::labelXs().withColor(on_device::text()); }
AppTextStyle trayFooterStyle() { return AppText::bodyXs().withColor(on_device::muted()); }
constexpr int tileRowGap = 12;
constexpr int tileGridPadY = 12;

// A link of the footer in the tray's muted or accent text.
class TrayLink final : public PressScale {
public:
    TrayLink(const QString& text, QColor colour, Action tap, QWidget* parent) : PressScale(0.97, parent), text_(text), colour_(colour) {
        // The link shows no hover fill, and its 34 pixel minimum tap height equals the height
        // place() gives the footer row.
        setHoverFill(false);
        setLink(true);
        setMinimumTapSize(QSizeF(0, 34));
        setTapAction(std::move(tap));
    }
    QString faceText() const override { return text_; }

protected:
    void paintFace(QPainter& painter, const QRectF& face) override {
        const AppTextStyle style = trayFooterStyle().withColor(colour_);
        style.drawLine(painter, face, text_, Qt::AlignVCenter | Qt::AlignLeft);
    }
    QSize faceSizeHint() const override {
        // The advance is rounded up and given one pixel more, so a text 80.2 wide asks for 82. The
        // colour is left out because it has no part in the measure.
        return {int(std::ceil(trayFooterStyle().advance(text_))) + 1, int(std::ceil(trayFooterStyle().lineHeight()))};
    }
    // Asks for no minimum width, as the text may be cut; the line height is still required.
    QSize faceMinimumSizeHint() const override { return {0, int(std::ceil(trayFooterStyle().lineHeight()))}; }

private:
    QString text_;
    QColor colour_;
};

}  // namespace

// ---- TrayTile

TrayTile::TrayTile(Look look, Action action, QWidget* parent)
    : PressScale(pressScale, parent), look_(std::move(look)), action_(std::move(action)),
      spinner_(new Spinner(18, on_device::text(), std::nullopt, this)) {
    // Taps on the spinner must reach the tile, hence its mouse transparency. Calling setLook() at
    // the end applies label, tap action and spinner through the same path as later changes.
    setHoverFill(false);
    setFocusRadius(circle / 2.0);
    spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setLook(look_);
}

// Circle, gap and one label line: with a label line of 16 this gives 46 + 6 + 16 = 68. Static, so
// the tray can reserve rows without having a tile at hand.
int TrayTile::tileHeight() { return circle + labelGap + int(std::ceil(trayTileLabel().lineHeight())); }

void TrayTile::setLook(Look look) {
    look_ = std::move(look);
    // A screen reader gets the label unless the look carries its own wording, as the proxy tile
    // does with "Proxy: On".
    setSemanticLabel(look_.semanticLabel.value_or(look_.label));
    // A busy tile has no action: nothing happens on a tap.
    if (look_.busy) setTapAction({});
    else setTapAction(action_);
    spinner_->setVisible(look_.busy);
    update();
}

QSize TrayTile::faceSizeHint() const { return {circle + 24, tileHeight()}; }

void TrayTile::resizeEvent(QResizeEvent* event) {
    PressScale::resizeEvent(event);
    const QSize spin = spinner_->sizeHint();
    // Centred across the tile but, vertically, within the circle and not the whole tile, whose
    // lower part is the label. A spinner 18 high lands at y = (46 - 18) / 2 = 14.
    spinner_->setGeometry(QRect(QPoint((width() - spin.width()) / 2, (circle - spin.height()) / 2), spin));
}

void TrayTile::paintFace(QPainter& painter, const QRectF& face) {
    painter.setRenderHint(QPainter::Antialiasing);
    // Danger wins over active when both are set; the label below turns red for danger but stays in
    // the plain text colour for active.
    const QColor tone = look_.danger ? on_device::danger() : look_.active ? on_device::accent() : on_device::text();
    const QRectF round(face.center().x() - circle / 2.0, face.top(), circle, circle);
    QColor ground = look_.danger || look_.active ? tone : on_device::ground();
    // Toned tiles get a faint wash of their own colour; plain ones keep the ground colour
    // unchanged.
    if (look_.danger || look_.active) ground.setAlphaF(0.16f);
    painter.setPen(QPen(look_.danger || look_.active ? AppColors::withAlpha(tone, 0.5) : on_device::line(), 1));
    painter.setBrush(ground);
    // Drawn half a pixel in, so the 1 pixel outline stays inside the circle's box and is not
    // clipped at the edge.
    painter.drawEllipse(round.adjusted(0.5, 0.5, -0.5, -0.5));
    // While busy the icon is left out, because the spinner takes its place in the circle.
    if (!look_.busy && look_.icon) {
        const QRectF box(round.center() - QPointF(icon / 2.0, icon / 2.0), QSizeF(icon, icon));
        IconPainter::paint(painter, *look_.icon, box, tone);
    }
    const AppTextStyle style = trayTileLabel().withColor(look_.danger ? tone : on_device::text());
    const QRectF text(face.left(), round.bottom() + labelGap, face.width(), style.lineHeight());
    style.drawLine(painter, text, look_.label, Qt::AlignCenter);
}

// ---- PingLine

PingLine::PingLine(QWidget* parent) : QWidget(parent) { setAccessibleName(QStringLiteral("Connection")); }

void PingLine::setState(int latencyMs, ConnectionQuality quality, const std::optional<QString>& path) {
    // Unchanged values return here, before the description, the timer and the repaint are touched.
    if (latencyMs == latencyMs_ && quality == quality_ && path == path_) return;
    latencyMs_ = latencyMs;
    quality_ = quality;
    path_ = path;
    setAccessibleDescription(text());
    // The dot pulses once a second while the link reconnects, repainting only itself.
    const bool pulsing = quality_ == ConnectionQuality::reconnecting;
    // The timer is made the first time the link reconnects and kept for later; a line that never
    // reconnects has none.
    if (pulsing && !pulse_) {
        pulse_ = Clock::current().createTimer(this);
        connect(pulse_, &ClockTimer::timeout, this, [this] { update(dotRect()); });
    }
    if (pulse_) {
        // Started only if idle, so a new latency during the same reconnection leaves the running
        // timer alone. At 50 ms a tick, one pulse takes about 20 repaints.
        if (pulsing && !pulse_->isActive()) pulse_->start(std::chrono::milliseconds(50));
        if (!pulsing) pulse_->stop();
    }
    update();
}

// Doubles as the test for whether the relay is mentioned: text() and paintEvent() both ask it. No
// path, an empty path and "direct" give no colour; any other path counts as a relay, and "relay
// TCP" gets the warning colour.
std::optional<QColor> PingLine::relayColor() const {
    if (!path_ || path_->isEmpty() || *path_ == u"direct") return std::nullopt;
    return *path_ == u"relay TCP" ? on_device::warning() : on_device::muted();
}

// The spoken form of the row, such as "<quality>, 42 ms, via relay"; setState() stores it as the
// accessible description.
QString PingLine::text() const {
    QString line = quality_.label() + QStringLiteral(", ") + QString::number(latencyMs_) + QStringLiteral(" ms");
    if (relayColor()) line += QStringLiteral(", ") + relayText;
    return line;
}

// The dot's box with about 4 pixels around it: in a row 34 high, x 8 and y 10, 15 by 15, around a
// dot painted from (12, 13.5). It must keep covering the dot if paintEvent() moves it, or the
// pulse would leave stale pixels.
QRect PingLine::dotRect() const { return QRect(12 - 4, height() / 2 - dot / 2 - 4, dot + 8, dot + 8); }

void PingLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(on_device::line(), 1));
    p.setBrush(on_device::ground());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);

    const QColor colour = QColor::fromRgba(quality_.onDeviceColor());
    qreal pulse = 1;
    if (pulse_ && pulse_->isActive()) {
        // The phase comes from the clock and not from a tick count, so late or dropped ticks don't
        // slow the pulse. Opacity is 1 at phase 0, 0.675 at 250 ms and 0.35 at 500 ms, so the dot
        // never disappears.
        const qint64 phase = Clock::current().nowMs() % pulsePeriod.count();
        pulse = 0.35 + 0.65 * (0.5 + 0.5 * std::cos(2 * M_PI * qreal(phase) / qreal(pulsePeriod.count())));
    }
    QColor dotColour = colour;
    dotColour.setAlphaF(float(pulse));
    // Without this the dot would get the frame's outline, as that pen is still set.
    p.setPen(Qt::NoPen);
    p.setBrush(dotColour);
    p.drawEllipse(QRectF(12, height() / 2.0 - dot / 2.0, dot, dot));

    const AppTextStyle label = AppText::labelXs().withColor(on_device::text());
    const AppTextStyle figures = AppText::monoXs().withColor(colour);
    // The quality at the left; the figures, then the relay, at the right. Only the relay gives
    // way when the line is short.
    const qreal x = 12 + dot + 8;
    const qreal right = width() - 12;
    const QString name = quality_.label();
    const qreal nameWidth = label.advance(name) + 1;
    label.drawLine(p, QRectF(x, 0, nameWidth, height()), name, Qt::AlignVCenter | Qt::AlignLeft);
    const QString ms = QString::number(latencyMs_) + QStringLiteral(" ms");
    const qreal msWidth = figures.advance(ms) + 1;
    qreal msRight = right;
    if (const auto relay = relayColor()) {
        const AppTextStyle style = AppText::labelXs().withColor(*relay);
        // Room for the relay is what remains after the name, the figures and a 10 pixel gap beside
        // each. With right = 288, x = 27 and name and figures 40 wide each: 288 - 77 - 40 - 10 =
        // 161. It stops at 0 on a very short line.
        const qreal room = std::max<qreal>(0, right - (x + nameWidth + 10) - msWidth - 10);
        const qreal shownWidth = std::min(room, style.advance(relayText) + 1);
        style.drawLine(p, QRectF(right - shownWidth, 0, shownWidth, height()), relayText, Qt::AlignVCenter | Qt::AlignRight);
        // The figures move left of the relay text. If nothing of that text fits, the 10 pixel gap
        // goes too. In the example above, a relay text 51 wide puts the figures' right edge at 288
        // - 51 - 10 = 227.
        msRight = right - shownWidth - (style.elided(relayText, room).isEmpty() ? 0 : 10);
    }
    figures.drawLine(p, QRectF(msRight - msWidth, 0, msWidth, height()), ms, Qt::AlignVCenter | Qt::AlignRight);
}

// ---- ReportButton

ReportButton::ReportButton(Action action, QWidget* parent) : PressScale(0.92, parent) {
    setSemanticLabel(QStringLiteral("Report a problem"));
    setHoverFill(false);
    // Smaller than the 38 pixel disc, so by itself it asks for no more than the face already
    // takes.
    setMinimumTapSize(34);
    setFocusRadius(side / 2.0);
    setTapAction(std::move(action));
}

void ReportButton::paintFace(QPainter& painter, const QRectF& face) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(on_device::line(), 1));
    painter.setBrush(on_device::ground());
    painter.drawEllipse(face.adjusted(0.5, 0.5, -0.5, -0.5));
    IconPainter::paint(painter, AppIcons::flag, QRectF(face.center() - QPointF(9, 9), QSizeF(18, 18)), on_device::muted());
}

// ---- ControlTray

ControlTray::ControlTray(Inputs inputs, QWidget* parent)
    : QWidget(parent), name_(new TrayText(AppText::labelStrong().withColor(on_device::text()), this)),
      label_(new TrayText(AppText::monoXs().withColor(on_device::muted()), this)), ping_(new PingLine(this)),
      grid_(new QWidget(this)) {
    setAccessibleName(QStringLiteral("Phone controls"));
    // Calling an empty std::function throws, so this handler and the ones below test theirs first
    // and a missing callback makes the tap do nothing.
    report_ = new ReportButton([this] {
        if (inputs_.report) inputs_.report();
    }, this);
    quality_ = new StreamQualityPills(StreamQualityChoice::automatic, std::nullopt, [this](StreamQualityChoice choice) {
        if (inputs_.pickQuality) inputs_.pickQuality(choice);
    }, pillHeight, this);
    // The sizes come from the parameter, as inputs_ is still empty at this point; the parameter is
    // moved away at the end of the constructor.
    resolution_ = new StreamResolutionPills(inputs.sizes, std::nullopt, [this](int shortSide, int longSide) {
        if (inputs_.resolution) inputs_.resolution(shortSide, longSide);
    }, pillHeight, this);
    footer_ = new TrayLink(footerText, on_device::muted(), [this] {
        if (inputs_.help) inputs_.help();
    }, this);
    footer_->setSemanticLabel(footerText + QStringLiteral(". Opens the help centre"));
    details_ = new TrayLink(QStringLiteral("Device details"), on_device::gold(), [this] {
        if (inputs_.details) inputs_.details();
    }, this);
    // The tray itself paints the card and the grid's frame, which have to show through this
    // container.
    grid_->setAttribute(Qt::WA_TranslucentBackground);
    // Must stay last: it builds the tiles and so runs place(), which uses the child widgets
    // created above.
    setInputs(std::move(inputs));
}

namespace {
TrayTile::Look tileLook(const IconSpec* icon, const QString& label) {
    TrayTile::Look look;
    look.icon = icon;
    look.label = label;
    return look;
}
}  // namespace

// Gives four to eight tiles in display order, with Disconnect last. Screenshot, File manager and
// Install APK appear even without a callback, while Switch and Renew need one.
QList<TrayTile::Look> ControlTray::looks() const {
    QList<TrayTile::Look> looks;
    looks.append(tileLook(&AppIcons::screenshot, QStringLiteral("Screenshot")));
    looks.append(tileLook(&AppIcons::folder, QStringLiteral("File manager")));
    looks.append(tileLook(&AppIcons::install, QStringLiteral("Install APK")));
    if (inputs_.proxy) {
        TrayTile::Look proxy = tileLook(&AppIcons::shield, QStringLiteral("Proxy"));
        // Until the switch has loaded, the tile keeps the plain label "Proxy" and is busy, so it
        // can't be tapped into an unknown state.
        if (inputs_.proxy->on) {
            proxy.label = *inputs_.proxy->on ? QStringLiteral("Proxy on") : QStringLiteral("Proxy off");
            proxy.semanticLabel = *inputs_.proxy->on ? QStringLiteral("Proxy: On") : QStringLiteral("Proxy: Off");
            proxy.active = *inputs_.proxy->on;
        }
        // Busy while it switches, or while it loads for the first time.
        proxy.busy = inputs_.proxy->busy || !inputs_.proxy->on;
        looks.append(proxy);
    }
    if (inputs_.hasSound)
        looks.append(tileLook(inputs_.muted ? &AppIcons::soundOff : &AppIcons::soundOn,
                              inputs_.muted ? QStringLiteral("Sound off") : QStringLiteral("Sound on")));
    if (inputs_.switchPhone) looks.append(tileLook(&AppIcons::swap, QStringLiteral("Switch")));
    if (inputs_.renew) looks.append(tileLook(&AppIcons::refresh, QStringLiteral("Renew")));
    TrayTile::Look disconnect = tileLook(&AppIcons::power, QStringLiteral("Disconnect"));
    disconnect.danger = true;
    looks.append(disconnect);
    return looks;
}

void ControlTray::setInputs(Inputs inputs) {
    // Stored first, because looks(), reached through rebuildTiles(), reads inputs_ and not the
    // parameter.
    inputs_ = std::move(inputs);
    name_->setText(inputs_.name);
    label_->setText(inputs_.streamLabel);
    ping_->setState(inputs_.latencyMs, inputs_.quality, inputs_.path);
    quality_->setState(inputs_.qualityMode, inputs_.currentQuality);
    resolution_->setSizes(inputs_.sizes, inputs_.streamWidth);
    rebuildTiles();
}

// Tiles are made again only when the set shown changes; their actions read the inputs held.
void ControlTray::rebuildTiles() {
    const QList<TrayTile::Look> wanted = looks();
    QList<QString> keys;
    // A key names a tile across changes of its look. Proxy and sound are recognised by icon, since
    // their labels change: "Proxy off" turning into "Proxy on" keeps the key "proxy", and the same
    // tile is updated in place.
    for (const TrayTile::Look& look : wanted) keys.append(look.icon == &AppIcons::shield ? QStringLiteral("proxy") : look.icon == &AppIcons::soundOn || look.icon == &AppIcons::soundOff ? QStringLiteral("sound") : look.label);
    if (keys != tileKeys_) {
        qDeleteAll(tiles_);
        tiles_.clear();
        tileKeys_ = keys;
        for (const QString& key : std::as_const(keys)) {
            const auto run = [this, key] {
                // The callback is copied out first, so that replacing inputs_ during the call
                // can't destroy the function being run. A key without a branch of its own falls
                // through to disconnect, so a new tile needs its branch here.
                const Action action = key == u"Screenshot"     ? inputs_.screenshot
                                      : key == u"File manager" ? inputs_.files
                                      : key == u"Install APK"  ? inputs_.installApk
                                      : key == u"proxy"        ? inputs_.toggleProxy
                                      : key == u"sound"        ? inputs_.toggleSound
                                      : key == u"Switch"       ? inputs_.switchPhone
                                      : key == u"Renew"        ? inputs_.renew
                                                               : inputs_.disconnect;
                if (action) action();   // the action may rebuild the tray
            };
            auto* tile = new TrayTile({}, run, grid_);
            // Qt leaves a child hidden when it is added to a parent already on screen, so tiles
            // made later need an explicit show().
            tile->show();
            tiles_.append(tile);
        }
        // New tiles have no geometry yet, and the number of rows may have changed with them.
        place();
    }
    // Runs on each update, rebuilt or not. The indices match because the keys were taken from the
    // same list in the same order.
    for (qsizetype i = 0; i < tiles_.size(); ++i) tiles_[i]->setLook(wanted[i]);
}

QList<TrayTile*> ControlTray::tiles() const { return tiles_; }

QStringList ControlTray::tileLabels() const {
    // These are the labels on show, such as "Sound off", not the fixed keys used to match tiles.
    QStringList labels;
    for (const TrayTile* tile : tiles_) labels.append(tile->look().label);
    return labels;
}

namespace {
// Four tiles to a row, rounded up: 4 tiles give 1 row, 5 to 8 give 2, and none gives 0.
int tileRowsOf(qsizetype tiles) { return int((tiles + 3) / 4); }
}  // namespace

// The width is ignored because no row wraps. With a header of 38, quality pills of 34 and tiles of
// 68, one row of tiles gives 344; a second adds 68 + 12, making 424.
int ControlTray::heightForWidth(int) const {
    const int rows = tileRowsOf(tiles_.size());
    const int gridHeight = 2 * tileGridPadY + rows * TrayTile::tileHeight() + std::max(0, rows - 1) * tileRowGap;
    return padding + std::max(name_->lineHeight() + label_->lineHeight(), ReportButton::side) + gap + PingLine::rowHeight + gap +
           quality_->sizeHint().height() + gap + pillHeight + gap + gridHeight + gap / 2 + 34 + padding / 2;
}

void ControlTray::resizeEvent(QResizeEvent*) { place(); }

void ControlTray::place() {
    const int inner = std::max(0, width() - 2 * padding);
    int y = padding;
    const int header = std::max(name_->lineHeight() + label_->lineHeight(), ReportButton::side);
    const QSize report = report_->sizeHint();
    // If the button's widget is larger than its disc, the surplus hangs over evenly, so the disc
    // and not the widget lines up with the padding. A hint 44 wide would reach 3 pixels into it.
    report_->setGeometry(width() - padding - report.width() + (report.width() - ReportButton::side) / 2,
                         y + (header - report.height()) / 2, report.width(), report.height());
    const int textWidth = std::max(0, inner - ReportButton::side - gap);
    // The two text lines are centred as one block against the header, which is at least as tall as
    // the report button.
    const int textTop = y + (header - name_->lineHeight() - label_->lineHeight()) / 2;
    name_->setGeometry(padding, textTop, textWidth, name_->lineHeight());
    label_->setGeometry(padding, textTop + name_->lineHeight(), textWidth, label_->lineHeight());
    y += header + gap;
    ping_->setGeometry(padding, y, inner, PingLine::rowHeight);
    y += PingLine::rowHeight + gap;
    const int qualityHeight = quality_->sizeHint().height();
    quality_->setGeometry(padding, y, inner, qualityHeight);
    y += qualityHeight + gap;
    resolution_->setGeometry(padding, y, inner, pillHeight);
    y += pillHeight + gap;

    const int rows = tileRowsOf(tiles_.size());
    const int gridHeight = 2 * tileGridPadY + rows * TrayTile::tileHeight() + std::max(0, rows - 1) * tileRowGap;
    grid_->setGeometry(padding, y, inner, gridHeight);
    const qreal cell = inner / 4.0;
    for (qsizetype i = 0; i < tiles_.size(); ++i) {
        const int row = int(i / 4);
        const int column = int(i % 4);
        // Both edges of a cell are rounded and the width is their difference, so neighbours meet
        // without gaps or overlaps. With inner = 361 the edges are 0, 90, 181, 271 and 361, giving
        // widths of 90, 91, 90 and 90.
        tiles_[i]->setGeometry(int(std::round(column * cell)), tileGridPadY + row * (TrayTile::tileHeight() + tileRowGap),
                               int(std::round((column + 1) * cell)) - int(std::round(column * cell)), TrayTile::tileHeight());
    }
    y += gridHeight + gap / 2;
    const int detailsWidth = details_->sizeHint().width();
    details_->setGeometry(width() - padding - detailsWidth, y, detailsWidth, 34);
    // The details link takes its full width first; the footer text gets what is left, down to 0.
    footer_->setGeometry(padding, y, std::max(0, inner - detailsWidth - gap), 34);
    // The frame around the grid is painted by the tray, so a moved or resized grid needs the tray
    // repainted too.
    update();
}

// The sheet's shadow lies under the card in the viewer, so it reaches past the card's edges.
void ControlTray::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Made at the first show that finds a parent, then reused. The pointer is a QPointer, so if
    // the shadow is destroyed elsewhere the next show makes another.
    if (!shadow_ && parentWidget()) {
        shadow_ = new Halo(this, Halo::Layer::below, Shadows::extent(Shadows::sheet()), [this](QPainter& painter, const QRectF& target) {
            // The fade is an effect on the card, so the shadow has to take over its opacity at
            // each paint. With no such effect set, the cast gives null and the painter's opacity
            // stays as it is.
            if (const auto* fade = qobject_cast<SnapshotFadeEffect*>(graphicsEffect())) painter.setOpacity(fade->opacity());
            Shadows::paint(painter, Shadows::sheet(), target, radius);
        });
    }
    if (shadow_) shadow_->setWanted(true);
}

// Whoever moves the fade has to call this, or the shadow keeps its last opacity. Before the shadow
// exists it does nothing.
void ControlTray::fadeChanged() {
    if (shadow_) shadow_->update();
}

void ControlTray::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(on_device::line(), 1));
    p.setBrush(on_device::card());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    // The tile grid's frame.
    p.setBrush(Qt::NoBrush);
    // Uses the geometry set by place() and the line pen still set from the card's outline.
    p.drawRoundedRect(QRectF(grid_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}
