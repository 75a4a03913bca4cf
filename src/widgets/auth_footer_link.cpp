#include "widgets/auth_footer_link.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/density.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr qreal footerPressFactor = 0.97;
constexpr qreal footerFocusRadius = 8;

class FooterLine final : public PressScale {
public:
    FooterLine(QString lead, QString link, Action tap, QWidget* parent)
        : PressScale(footerPressFactor, parent), lead_(std::move(lead)), link_(std::move(link)) {
        setMinimumTapSize(Density::tapTarget);
        setFocusRadius(footerFocusRadius);
        setLink(true);
        setSemanticLabel(lead_ + link_);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        setTapAction(std::move(tap));
    }

protected:
    QSize faceSizeHint() const override {
        return {int(std::ceil(leadStyle().advance(lead_) + linkStyle().advance(link_))), int(std::ceil(lineHeight()))};
    }
    QSize faceMinimumSizeHint() const override { return {0, int(std::ceil(lineHeight()))}; }
    void paintFace(QPainter& painter, const QRectF& face) override {
        const qreal leadWidth = leadStyle().advance(lead_);
        const qreal total = leadWidth + linkStyle().advance(link_);
        const qreal left = face.left() + std::max<qreal>(0, (face.width() - total) / 2);
        const qreal shownLead = std::min(leadWidth, face.right() - left);
        leadStyle().drawLine(painter, QRectF(left, face.top(), shownLead, face.height()), lead_);
        const QRectF linkBox(left + shownLead, face.top(), std::max<qreal>(0, face.right() - left - shownLead), face.height());
        linkStyle().drawLine(painter, linkBox, link_);
    }

private:
    static AppTextStyle leadStyle() {
        return AppText::bodyXs().withSize(AuthFooterLink::leadSize).withHeight(AuthFooterLink::leadHeight);
    }
    static AppTextStyle linkStyle() { return AppText::labelStrong().withColor(ColorRef::Token(&AppColors::accent)); }
    static qreal lineHeight() { return std::max(leadStyle().lineHeight(), linkStyle().lineHeight()); }

    QString lead_;
    QString link_;
};

}  // namespace

AuthFooterLink::AuthFooterLink(const QString& leadText, const QString& linkText, PressScale::Action onTap, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, spaceAbove, 0, spaceBelow);
    target_ = new FooterLine(leadText, linkText, std::move(onTap), this);
    layout->addWidget(target_, 0, Qt::AlignHCenter);
}
