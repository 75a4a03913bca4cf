#include "widgets/article_body.h"

#include "api/web_pictures.h"
#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "widgets/app_theme.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

const QRegularExpression& tagPattern() {
    static const QRegularExpression tag(QStringLiteral(R"re(<(/?)([A-Za-z][A-Za-z0-9-]*)((?:[^>"']|"[^"]*"|'[^']*')*)>)re"));
    return tag;
}

// One attribute's value from a tag's attribute text, entities of "&amp;" undone; none when absent.
std::optional<QString> attribute(const QString& attributes, const QString& name) {
    const QRegularExpression pattern(QStringLiteral(R"re((?:^|\s))re") + QRegularExpression::escape(name) +
                                         QStringLiteral(R"re(\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+)))re"),
                                     QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(attributes);
    if (!match.hasMatch()) return std::nullopt;
    for (int group = 1; group <= 3; ++group)
        if (match.capturedStart(group) >= 0) return match.captured(group).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return QString();
}

bool isVoid(const QString& name) {
    static const QStringList empty{QStringLiteral("area"), QStringLiteral("base"), QStringLiteral("br"), QStringLiteral("col"),
                                   QStringLiteral("embed"), QStringLiteral("hr"), QStringLiteral("img"), QStringLiteral("input"),
                                   QStringLiteral("link"), QStringLiteral("meta"), QStringLiteral("source"), QStringLiteral("track"),
                                   QStringLiteral("wbr")};
    return empty.contains(name.toLower());
}

QString hex(const QColor& color) { return color.name(QColor::HexRgb).toLower(); }

QString escaped(const QString& text) { return text.toHtmlEscaped(); }

// A protocol-relative address is fetched over https, as a browser on the site would.
QUrl pictureAddress(const QString& source) {
    QUrl url(source);
    if (url.scheme().isEmpty() && !url.host().isEmpty()) url.setScheme(QStringLiteral("https"));
    return url;
}

// The document hands pictures back as parsed addresses: every store and lookup keys the
// address the same way, whatever case or escaping the article wrote it in.
QString pictureKey(const QString& source) { return QUrl(source).toString(); }

// Only pictures on the web load: a local file or a share on another machine never does.
bool webPicture(const QString& source) { return WebPictures::fetchable(pictureAddress(source)); }

// Elements whose next sibling of the same name ends them when their own end tag is missing.
bool endsAtSibling(const QString& name) {
    static const QStringList names{QStringLiteral("p"),  QStringLiteral("li"), QStringLiteral("dt"), QStringLiteral("dd"),
                                   QStringLiteral("tr"), QStringLiteral("td"), QStringLiteral("th"), QStringLiteral("option")};
    return names.contains(name);
}

}  // namespace

ArticleBody::ArticleBody(const QString& html, std::function<void(const QString&)> onLink, QWidget* parent)
    : QTextBrowser(parent), html_(html), onLink_(std::move(onLink)) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    document()->setDocumentMargin(0);
    setAccessibleName(QStringLiteral("Article"));
    // The link exactly as written: no source is set, so relative links stay relative.
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (onLink_) onLink_(url.toString());
    });
    render();
}

QString ArticleBody::styles() {
    const QString text = hex(AppColors::textPrimary());
    const QString line = hex(AppColors::border());
    return QStringLiteral(
               "body { color: %1; }\n"
               "p, li, td, th { line-height: 155%; }\n"
               "h2 { font-size: 18px; margin: 22px 0 8px 0; color: %2; }\n"
               "h3 { font-size: 16px; margin: 18px 0 6px 0; color: %2; }\n"
               "a { color: %3; text-decoration: none; }\n"
               "table { border-collapse: collapse; margin: 10px 0; }\n"
               "th { border: 1px solid %4; padding: 6px 8px; color: %2; }\n"
               "td { border: 1px solid %4; padding: 6px 8px; }\n"
               "li { margin: 0 0 4px 0; }\n")
        .arg(hex(AppColors::textMuted()), text, hex(AppColors::accent()), line);
}

bool ArticleBody::otherTheme(const QStringList& classes, bool isDark) {
    return classes.contains(isDark ? QStringLiteral("shot-light") : QStringLiteral("shot-dark"));
}

QString ArticleBody::withoutHidden(const QString& html, bool isDark, const QSet<QString>& gone) {
    struct Tag {
        qsizetype start, end;
        bool closing;
        QString name, attributes;
    };
    QList<Tag> tags;
    for (auto it = tagPattern().globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        tags.append({m.capturedStart(), m.capturedEnd(), !m.captured(1).isEmpty(), m.captured(2).toLower(), m.captured(3)});
    }
    QString out;
    qsizetype copied = 0;
    for (qsizetype i = 0; i < tags.size(); ++i) {
        const Tag& tag = tags[i];
        if (tag.closing) continue;
        static const QRegularExpression space(QStringLiteral(R"(\s+)"));
        const QStringList classes = attribute(tag.attributes, QStringLiteral("class")).value_or(QString()).split(space, Qt::SkipEmptyParts);
        bool drop = otherTheme(classes, isDark);
        if (!drop && tag.name == u"img") {
            const QString source = attribute(tag.attributes, QStringLiteral("src")).value_or(QString());
            drop = !source.isEmpty() && gone.contains(pictureKey(source));
        }
        if (!drop) continue;
        out += html.mid(copied, tag.start - copied);
        qsizetype end = tag.end;
        if (!isVoid(tag.name) && !tag.attributes.trimmed().endsWith(u'/')) {
            // The element runs to its matching end tag. Without one it ends where its parent
            // does, or (for a paragraph, item or cell) where its next sibling of its name starts.
            QStringList open{tag.name};
            end = html.size();
            bool before = false;
            qsizetype j = i + 1;
            for (; j < tags.size(); ++j) {
                const Tag& next = tags[j];
                if (!next.closing) {
                    if (isVoid(next.name) || next.attributes.trimmed().endsWith(u'/')) continue;
                    if (open.size() == 1 && next.name == tag.name && endsAtSibling(tag.name)) {
                        end = next.start;
                        before = true;
                        break;
                    }
                    open.append(next.name);
                    continue;
                }
                const qsizetype at = open.lastIndexOf(next.name);
                if (at < 0) {   // the parent's end: it stays
                    end = next.start;
                    before = true;
                    break;
                }
                open.resize(at);
                if (open.isEmpty()) {
                    end = next.end;
                    break;
                }
            }
            // The scan goes on with the tag the element stopped before.
            i = before ? j - 1 : j;
        }
        copied = end;
    }
    out += html.mid(copied);
    return out;
}

// Every loaded picture gets its fitted size and a centred block of its own; a picture still on
// its way takes a dot of no visible size until it comes.
QString ArticleBody::sized(const QString& html) const {
    const int room = std::max(1, std::min(pictureMaxWidth, viewport()->width() > 0 ? viewport()->width() : pictureMaxWidth));
    QString out;
    qsizetype copied = 0;
    for (auto it = tagPattern().globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(2).toLower();
        if (!m.captured(1).isEmpty() || (name != u"img" && name != u"link")) continue;
        out += html.mid(copied, m.capturedStart() - copied);
        copied = m.capturedEnd();
        // A linked sheet is never loaded, and the renderer would hide what follows the tag.
        if (name == u"link") continue;
        const QString attributes = m.captured(3);
        const QString source = attribute(attributes, QStringLiteral("src")).value_or(QString());
        if (!webPicture(source)) continue;   // left out
        const QString alt = attribute(attributes, QStringLiteral("alt")).value_or(QString());
        const auto picture = pictures_.constFind(pictureKey(source));
        if (picture == pictures_.constEnd()) {
            out += QStringLiteral("<img src=\"%1\" width=\"1\" height=\"1\" alt=\"%2\">").arg(escaped(source), escaped(alt));
            continue;
        }
        const QSizeF natural = picture->size();
        const qreal scale = std::min({1.0, room / natural.width(), pictureMaxHeight / natural.height()});
        const int width = std::max(1, int(std::floor(natural.width() * scale)));
        const int height = std::max(1, int(std::floor(natural.height() * scale)));
        out += QStringLiteral("<div align=\"center\" style=\"margin-top: %1px; margin-bottom: %1px;\">"
                              "<img src=\"%2\" width=\"%3\" height=\"%4\" alt=\"%5\"></div>")
                   .arg(pictureGap)
                   .arg(escaped(source))
                   .arg(width)
                   .arg(height)
                   .arg(escaped(alt));
    }
    out += html.mid(copied);
    return out;
}

void ArticleBody::render() {
    renderedWidth_ = viewport()->width();
    const AppTextStyle base = AppText::interfaceStyle(400, textSize, textSize * lineHeight, ColorRef(&AppColors::textMuted));
    // The widget's font is handed to its document whenever it is polished: both get the body face.
    setFont(base.font());
    document()->setDefaultFont(base.font());
    document()->setDefaultStyleSheet(styles());
    QPalette colours = palette();
    colours.setColor(QPalette::Text, AppColors::textMuted());
    colours.setColor(QPalette::Link, AppColors::accent());
    setPalette(colours);
    rendered_ = sized(withoutHidden(html_, AppColors::isDark(), failed_));
    const int scroll = verticalScrollBar()->value();
    setHtml(rendered_);
    verticalScrollBar()->setValue(scroll);
    fitHeight();
}

void ArticleBody::fitHeight() {
    document()->setTextWidth(viewport()->width() > 0 ? viewport()->width() : width());
    const int height = int(std::ceil(document()->size().height()));
    if (height != this->height()) {
        setFixedHeight(std::max(height, 1));
        updateGeometry();
    }
}

QSize ArticleBody::sizeHint() const { return {QTextBrowser::sizeHint().width(), int(std::ceil(document()->size().height()))}; }

QSize ArticleBody::minimumSizeHint() const { return {0, 0}; }

void ArticleBody::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    // Picture sizes depend on the room there is.
    if (viewport()->width() != renderedWidth_ && !pictures_.isEmpty()) render();
    else fitHeight();
}

bool ArticleBody::event(QEvent* event) {
    if (event->type() == AppTheme::rebuildEvent()) render();   // other colours, other screenshots
    return QTextBrowser::event(event);
}

// Nothing but the web pictures this body asks for is loaded: no style sheet or other
// resource an article names, from disk or elsewhere. The answer is never a null variant,
// on which the document would read a local file itself.
QVariant ArticleBody::loadResource(int type, const QUrl& name) {
    if (type != QTextDocument::ImageResource) return QByteArray("");
    const QString key = pictureKey(name.toString());
    const auto picture = pictures_.constFind(key);
    if (picture == pictures_.constEnd()) {
        if (webPicture(key) && !fetching_.contains(key) && !failed_.contains(key)) fetch(key);
        QImage nothing(1, 1, QImage::Format_ARGB32_Premultiplied);
        nothing.fill(Qt::transparent);
        return nothing;
    }
    return framed(*picture);
}

void ArticleBody::fetch(const QString& key) {
    fetching_.insert(key);
    life_.start(WebPictures::fetch(pictureAddress(key)), QStringLiteral("article pictures"),
                [this, key](std::optional<QByteArray> bytes) {
                    fetching_.remove(key);
                    const QImage picture = bytes ? QImage::fromData(*bytes) : QImage();
                    if (picture.isNull()) failed_.insert(key);   // leaves nothing behind
                    else pictures_.insert(key, picture);
                    scheduleRender();
                });
}

// A picture already in memory arrives while the document is being laid out, inside
// loadResource: rendering anew there would replace the document under its own layout.
void ArticleBody::scheduleRender() {
    if (renderPending_) return;
    renderPending_ = true;
    QMetaObject::invokeMethod(this, [this] {
        renderPending_ = false;
        render();
    }, Qt::QueuedConnection);
}

// The picture at its fitted size and the screen's density, corners rounded.
QImage ArticleBody::framed(const QImage& picture) const {
    const int room = std::max(1, std::min(pictureMaxWidth, viewport()->width() > 0 ? viewport()->width() : pictureMaxWidth));
    const QSizeF natural = picture.size();
    const qreal scale = std::min({1.0, room / natural.width(), pictureMaxHeight / natural.height()});
    const QSize logical(std::max(1, int(std::floor(natural.width() * scale))), std::max(1, int(std::floor(natural.height() * scale))));
    const qreal ratio = devicePixelRatioF();
    QImage out(logical * ratio, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(logical)), pictureRadius, pictureRadius);
    painter.setClipPath(corners);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(logical)), picture);
    return out;
}
