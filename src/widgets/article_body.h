#pragma once

#include "util/lifetime.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QTextBrowser>

#include <functional>

// The HTML body of a guide or post, laid out as one column at its full height (the page
// around it scrolls) in the app's own styles. Elements meant for the other palette are taken
// out before rendering, and the body renders again on every palette switch. Pictures load
// from the web only, without credentials, fit 640 x 460 with rounded corners, and vanish when
// they fail; nothing else the HTML names (style sheets, local files) is loaded. Links are never
// followed here: each goes to `onLink` as written.
class ArticleBody : public QTextBrowser {
    Q_OBJECT
public:
    static constexpr qreal textSize = 14.5;
    static constexpr qreal lineHeight = 1.55;
    static constexpr int pictureMaxWidth = 640;
    static constexpr int pictureMaxHeight = 460;
    static constexpr qreal pictureRadius = 14;
    static constexpr int pictureGap = 12;

    ArticleBody(const QString& html, std::function<void(const QString& url)> onLink, QWidget* parent = nullptr);

    // The HTML as last handed to the renderer.
    QString renderedHtml() const { return rendered_; }
    // The document stylesheet for the current palette.
    static QString styles();
    // The class list marks an element for the other palette: "shot-light" in the dark one,
    // "shot-dark" in the light one.
    static bool otherTheme(const QStringList& classes, bool isDark);
    // `html` without the elements whose class list marks them for the other palette, and
    // without pictures in `gone`.
    static QString withoutHidden(const QString& html, bool isDark, const QSet<QString>& gone = {});
    // Pictures fetched and shown, by address.
    int picturesShown() const { return int(pictures_.size()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void scheduleRender();
    void fitHeight();
    void fetch(const QString& key);
    QImage framed(const QImage& picture) const;
    QString sized(const QString& html) const;

    QString html_;
    QString rendered_;
    std::function<void(const QString&)> onLink_;
    // By address as QUrl writes it.
    QHash<QString, QImage> pictures_;   // decoded at full size, framed when rendered
    QSet<QString> fetching_;
    QSet<QString> failed_;
    int renderedWidth_ = -1;
    bool renderPending_ = false;
    Lifetime life_;   // last: it ends before what a late picture touches
};
