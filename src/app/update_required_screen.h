#pragma once

#include "models/app_release.h"
#include "util/lifetime.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class AppTextButton;
class PrimaryButton;
class QLabel;
class StyledText;

// The one screen of a client the service calls too old: why, the download, the address when
// nothing could open it, signing out, and the installed and minimum versions.
class UpdateRequiredScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Time for an update");
    static inline const QString builtInMessage = QStringLiteral(
        "This version of Orvane Cloud is too old to keep talking to the service. Updating takes a moment and "
        "everything is exactly where you left it.");
    static inline const QString updateLabel = QStringLiteral("Update Orvane Cloud");
    static inline const QString fallbackNote = QStringLiteral("Nothing here could open that. The address is:");
    static inline const QString signOutLabel = QStringLiteral("Sign out");
    static inline const QString signingOutLabel = QStringLiteral("Signing out…");
    static constexpr int sideMargin = 28;
    static constexpr int endMargin = 32;
    static constexpr int columnWidth = 420;
    static constexpr int markSize = 46;
    static constexpr int buttonHeight = 52;
    static constexpr int buttonRadius = 16;
    static constexpr qreal footerSize = 11;

    explicit UpdateRequiredScreen(std::optional<AppRelease> release, QWidget* parent = nullptr);

    // The address the button opens: the release's, else the web site's download page.
    QString downloadAddress() const;
    // The footer line.
    static QString versionLine(const std::optional<AppRelease>& release);

    // Puts the keyboard focus on the update button.
    void takeFocus();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void openDownload();
    void signOut();
    void refresh();
    void colourAddress();

    std::optional<AppRelease> release_;
    PrimaryButton* update_;
    QWidget* fallback_;
    QLabel* address_;
    QWidget* signOutRow_;
    AppTextButton* signOut_;
    bool signingOut_ = false;
    bool watching_ = false;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
