#include "widgets/brand_mark.h"

#include "theme/app_colors.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

namespace {

// Beside the program when shipped; the source tree's copy in runs from the build folder.
const QImage& markImage() {
    static const QImage image = [] {
        QStringList dirs{QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets/brand")};
#ifdef ORVANE_SOURCE_ASSETS
        dirs << QStringLiteral(ORVANE_SOURCE_ASSETS "/brand");
#endif
        for (const QString& dir : dirs) {
            QImage loaded(QDir(dir).filePath(QStringLiteral("orvane-mark.png")));
            if (!loaded.isNull()) return loaded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
        return QImage();
    }();
    return image;
}

}  // namespace

BrandMark::BrandMark(int size, std::optional<QColor> tint, QWidget* parent, const style::BrandMark& st)
    : QWidget(parent), st_(st), size_(size), tint_(tint) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QColor BrandMark::tint() const {
    if (tint_) return *tint_;
    return AppColors::isDark() ? st_.darkTint.resolve() : st_.lightTint.resolve();
}

void BrandMark::paintEvent(QPaintEvent*) {
    const QImage& image = markImage();
    if (image.isNull()) return;
    QImage tinted = image.scaled(size_ * devicePixelRatio(), size_ * devicePixelRatio(), Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation);
    QPainter ink(&tinted);
    ink.setCompositionMode(QPainter::CompositionMode_SourceIn);
    ink.fillRect(tinted.rect(), tint());
    ink.end();
    tinted.setDevicePixelRatio(devicePixelRatio());
    QPainter p(this);
    p.drawImage(QPointF(0, 0), tinted);
}
