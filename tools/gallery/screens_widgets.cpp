// The design system's drawings: the device artwork in every finish and screen, and the phone
// illustrations of empty states and the viewer.
#include "gallery_screen.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "widgets/artwork_tier.h"
#include "widgets/device_artwork.h"
#include "widgets/empty_device_illustration.h"
#include "widgets/mock_android_home.h"
#include "widgets/signal_glyph.h"
#include "widgets/styled_text.h"

#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

#include <array>
#include <utility>

namespace {

// Small enough that four rows of phones fit the main window's height.
constexpr qreal sheetArtworkWidth = 72;
constexpr int sheetGap = 28;
constexpr int sheetMargin = 32;
constexpr int captionGap = 10;
constexpr QSize androidHomeSize{270, 600};
constexpr qreal signalGlyphSize = 96;

const std::array<std::pair<ArtworkTier::Value, const char*>, 4> tierNames{{
    {ArtworkTier::standard, "Standard"},
    {ArtworkTier::lifted, "Lifted"},
    {ArtworkTier::polished, "Polished"},
    {ArtworkTier::flagship, "Flagship"},
}};
const std::array<std::pair<ArtworkDetail, const char*>, 4> detailNames{{
    {ArtworkDetail::clock, "Clock"},
    {ArtworkDetail::clockAndDots, "Clock and dots"},
    {ArtworkDetail::off, "Off"},
    {ArtworkDetail::provisioning, "Provisioning"},
}};

StyledText* caption(const QString& text) {
    auto* label = new StyledText(text, [] { return AppText::caption().withColor(&AppColors::textSecondary); });
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A sheet on the window's ground, its drawings centred.
class Sheet : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), AppColors::pageOf(this)); }
};

QWidget* artworkSheet() {
    auto* sheet = new Sheet;
    auto* grid = new QGridLayout(sheet);
    grid->setContentsMargins(sheetMargin, sheetMargin, sheetMargin, sheetMargin);
    grid->setHorizontalSpacing(sheetGap * 2);
    grid->setVerticalSpacing(sheetGap);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(0, 1);
    for (int column = 0; column < int(detailNames.size()); ++column) {
        grid->addWidget(caption(QString::fromLatin1(detailNames[column].second)), 1, column + 2, Qt::AlignCenter);
    }
    for (int row = 0; row < int(tierNames.size()); ++row) {
        grid->addWidget(caption(QString::fromLatin1(tierNames[row].second)), row + 2, 1, Qt::AlignRight | Qt::AlignVCenter);
        for (int column = 0; column < int(detailNames.size()); ++column) {
            DeviceArtwork::Inputs inputs;
            inputs.width = sheetArtworkWidth;
            inputs.height = DeviceArtwork::outlineHeightFor(sheetArtworkWidth);
            inputs.detail = detailNames[column].first;
            inputs.tier = tierNames[row].first;
            grid->addWidget(new DeviceArtwork(inputs), row + 2, column + 2, Qt::AlignCenter);
        }
    }
    const int last = int(tierNames.size()) + 2;
    grid->setRowStretch(last, 1);
    grid->setColumnStretch(int(detailNames.size()) + 2, 1);
    return sheet;
}

// One drawing above its caption.
QWidget* captioned(QWidget* drawing, const QString& text) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(captionGap);
    column->addWidget(drawing, 0, Qt::AlignHCenter | Qt::AlignBottom);
    column->addWidget(caption(text), 0, Qt::AlignHCenter);
    return box;
}

// The drawings of the illustrations sheet, by object name (the empty-state picture carries a
// glyph of its own).
const QStringList illustrationNames{QStringLiteral("empty-device"), QStringLiteral("signal-glyph"),
                                    QStringLiteral("android-home")};

QWidget* illustrationsSheet() {
    auto* sheet = new Sheet;
    auto* row = new QHBoxLayout(sheet);
    row->setContentsMargins(sheetMargin, sheetMargin, sheetMargin, sheetMargin);
    row->setSpacing(sheetGap * 3);
    row->addStretch(1);
    auto* empty = new EmptyDeviceIllustration;
    auto* glyph = new SignalGlyph(signalGlyphSize);
    auto* home = new MockAndroidHome;
    home->setFixedSize(androidHomeSize);
    const QList<std::pair<QWidget*, QString>> drawings{
        {empty, QStringLiteral("Empty device illustration")},
        {glyph, QStringLiteral("Signal glyph, 96")},
        {home, QStringLiteral("Android home, 270 \u00d7 600")},
    };
    for (int i = 0; i < drawings.size(); ++i) {
        drawings[i].first->setObjectName(illustrationNames[i]);
        row->addWidget(captioned(drawings[i].first, drawings[i].second), 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    return sheet;
}

int shownArtworks(const QWidget* screen) {
    int shown = 0;
    for (const DeviceArtwork* artwork : screen->findChildren<DeviceArtwork*>()) shown += artwork->isVisible() ? 1 : 0;
    return shown;
}

const bool widgetScreensAdded = gallery::add({
    {.name = QStringLiteral("artwork-tiers"),
     .frame = GalleryScreen::Frame::window,
     .signedIn = false,
     .build = [](GalleryContext&) { return artworkSheet(); },
     .shown = {},
     .ready = [](const QWidget* screen) {
         return shownArtworks(screen) == int(tierNames.size() * detailNames.size());
     }},
    {.name = QStringLiteral("illustrations"),
     .frame = GalleryScreen::Frame::window,
     .signedIn = false,
     .build = [](GalleryContext&) { return illustrationsSheet(); },
     .shown = {},
     .ready = [](const QWidget* screen) {
         for (const QString& name : illustrationNames) {
             const auto* drawing = screen->findChild<QWidget*>(name);
             if (!drawing || !drawing->isVisible()) return false;
         }
         return true;
     }},
});

}  // namespace
