#pragma once

#include "platform/install_offer.h"
#include "theme/surface_styles.h"

#include <QWidget>

// Where an offer to install the client elsewhere would sit at the end of a settings section,
// under a separator. The desktop never makes an offer (the offer stays InstallOffer::none), so
// the row shows nothing and takes no space, separator included: screens place it unconditionally.
class InstallAppRow : public QWidget {
    Q_OBJECT
public:
    // `ruled` picks the separator an offer would sit under: the style's ruled line, else its
    // plain hairline.
    explicit InstallAppRow(bool ruled, QWidget* parent = nullptr,
                           const style::InstallAppRow& st = style::InstallAppRow::standard());

    bool ruled() const { return ruled_; }
    InstallOffer offer() const { return offer_; }
    const style::Hairline& separator() const { return ruled_ ? st_.ruled : *st_.plain; }
    QSize sizeHint() const override { return {0, 0}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

private:
    const style::InstallAppRow& st_;
    bool ruled_;
    InstallOffer offer_ = InstallOffer::none;
};
