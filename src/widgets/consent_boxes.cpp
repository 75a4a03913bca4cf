#include "widgets/consent_boxes.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"
#include "util/detach.h"
#include "widgets/open_article.h"
#include "widgets/press_scale.h"
#include "widgets/styled_text.h"
#include "widgets/tween.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr std::chrono::milliseconds boxChange{120};
constexpr qreal boxPressFactor = 0.9;
constexpr qreal boxTapSize = 34;
constexpr qreal linkPressFactor = 0.97;
constexpr qreal linkFocusRadius = 4;
constexpr qreal linkFocusGap = 1;
constexpr qreal underlineAlpha = 0.5;

const QString leadText = QStringLiteral("I agree to the ");

AppTextStyle leadStyle() {
    return AppText::bodyXs().withSize(ConsentBoxes::textSize).withHeight(ConsentBoxes::textHeight);
}
AppTextStyle linkStyle() {
    return AppText::labelStrong().withSize(ConsentBoxes::textSize).withHeight(ConsentBoxes::textHeight)
        .withColor(&AppColors::accent);
}

// The document's title, underlined; opens the document.
class TitleLink final : public PressScale {
public:
    TitleLink(const QString& title, QWidget* parent) : PressScale(linkPressFactor, parent), title_(title) {
        setLink(true);
        setFocusRadius(linkFocusRadius);
        setFocusGap(linkFocusGap);
        setHoverFill(false);
        setSemanticLabel(QStringLiteral("Read the ") + title);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }

protected:
    QSize faceSizeHint() const override {
        return {int(std::ceil(linkStyle().advance(title_))) + 1, int(std::ceil(linkStyle().lineHeight()))};
    }
    QSize faceMinimumSizeHint() const override { return {0, int(std::ceil(linkStyle().lineHeight()))}; }
    void paintFace(QPainter& painter, const QRectF& face) override {
        const AppTextStyle style = linkStyle();
        const QString shown = style.elided(title_, face.width());
        style.drawLine(painter, face, shown, Qt::AlignLeft | Qt::AlignVCenter);
        const QFontMetricsF metrics = style.metrics();
        const qreal baseline = face.center().y() + (metrics.ascent() - metrics.descent()) / 2;
        const qreal y = baseline + std::max<qreal>(1, metrics.underlinePos());
        painter.setPen(QPen(AppColors::withAlpha(AppColors::accent(), underlineAlpha), 1));
        painter.drawLine(QPointF(face.left(), y), QPointF(face.left() + std::min(face.width(), style.advance(shown)), y));
    }

private:
    QString title_;
};

}  // namespace

class ConsentBoxes::Box final : public PressScale {
public:
    explicit Box(QWidget* parent) : PressScale(boxPressFactor, parent), tick_(new Tween(0, boxChange, QEasingCurve::OutCubic, this)) {
        setMinimumTapSize(boxTapSize);
        setFocusRadius(boxRadius);
        setHoverFill(false);
        connect(tick_, &Tween::changed, this, [this] { update(); });
    }
    void show(bool ticked, bool error, const QString& title) {
        ticked_ = ticked;
        error_ = error && !ticked;
        setSemanticLabel(leadText + title);
        tick_->animateTo(ticked ? 1 : 0, isVisible());
        update();
    }
    bool ticked() const { return ticked_; }
    AccessibleNode accessibleNode() const override {
        AccessibleNode node = PressScale::accessibleNode();
        if (node.role == AccessibleNode::Role::none) return node;
        node.role = AccessibleNode::Role::checkbox;
        node.checked = ticked_;
        return node;
    }

protected:
    QSize faceSizeHint() const override { return {int(boxSize), int(boxSize)}; }
    void paintFace(QPainter& painter, const QRectF& face) override {
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal t = tick_->value();
        const QRectF box(face.center().x() - boxSize / 2, face.center().y() - boxSize / 2, boxSize, boxSize);
        const QColor border = error_ ? AppColors::error() : AppColors::textMuted();
        painter.setPen(QPen(AppColors::withAlpha(border, border.alphaF() * (1 - t)), borderWidth));
        painter.setBrush(AppColors::lerp(AppColors::surface2(), AppColors::accent(), t));
        const qreal half = borderWidth / 2;
        painter.drawRoundedRect(box.adjusted(half, half, -half, -half), boxRadius, boxRadius);
        if (t <= 0) return;
        const QRectF check(box.center().x() - checkSize / 2, box.center().y() - checkSize / 2, checkSize, checkSize);
        painter.setOpacity(t);
        IconPainter::paint(painter, AppIcons::check, check, AppColors::onAccent(), checkStroke);
        painter.setOpacity(1);
    }

private:
    Tween* tick_;
    bool ticked_ = false;
    bool error_ = false;
};

class ConsentBoxes::Row final : public QWidget {
public:
    Row(const LegalDocument& document, QWidget* parent) : QWidget(parent), key_(document.key) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, rowPadding, 0, rowPadding);
        layout->setSpacing(0);
        box_ = new Box(this);
        layout->addWidget(box_, 0, Qt::AlignVCenter);
        // The tap target reaches past the box; the text keeps its distance from the box itself.
        layout->addSpacing(int(textGap - (boxTapSize - boxSize) / 2));
        auto* lead = new StyledText(leadText, [] { return leadStyle(); });
        lead->setAccessibleName(QString());   // the box reads the whole sentence
        layout->addWidget(lead, 0, Qt::AlignVCenter);
        link_ = new TitleLink(document.title, this);
        const QString url = document.url;
        link_->setTapAction([this, url] { detach(openArticle(this, url), QStringLiteral("consent")); });
        layout->addWidget(link_, 0, Qt::AlignVCenter);
        layout->addStretch(1);
        title_ = document.title;
    }
    const QString& key() const { return key_; }
    Box* box() const { return box_; }
    PressScale* link() const { return link_; }
    const QString& title() const { return title_; }

private:
    QString key_;
    QString title_;
    Box* box_;
    PressScale* link_;
};

ConsentBoxes::ConsentBoxes(QList<LegalDocument> documents, QStringList accepted, ChangeAction onChanged, bool showErrors,
                           QWidget* parent)
    : QWidget(parent), onChanged_(std::move(onChanged)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    show(std::move(documents), std::move(accepted), showErrors);
}

void ConsentBoxes::show(QList<LegalDocument> documents, QStringList accepted, bool showErrors) {
    const bool sameRows = documents == documents_ && rows_.size() == documents.size();
    documents_ = std::move(documents);
    accepted_ = std::move(accepted);
    showErrors_ = showErrors;
    if (!sameRows) rebuild();
    for (Row* row : rows_) {
        const bool ticked = accepted_.contains(row->key());
        row->box()->show(ticked, showErrors_, row->title());
        const QString key = row->key();
        row->box()->setTapAction([this, key, ticked] {
            const ChangeAction action = onChanged_;   // the owner may show new inputs from inside it
            if (action) action(key, !ticked);
        });
    }
}

void ConsentBoxes::rebuild() {
    for (Row* row : rows_) row->deleteLater();
    for (Row* row : rows_) row->hide();
    rows_.clear();
    for (const LegalDocument& document : documents_) {
        auto* row = new Row(document, this);
        layout()->addWidget(row);
        rows_.append(row);
    }
}

PressScale* ConsentBoxes::box(const QString& key) const {
    for (Row* row : rows_)
        if (row->key() == key) return row->box();
    return nullptr;
}

PressScale* ConsentBoxes::link(const QString& key) const {
    for (Row* row : rows_)
        if (row->key() == key) return row->link();
    return nullptr;
}
