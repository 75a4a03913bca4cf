#pragma once

#include <QString>
#include <QWidget>

class ScreenHeader;

// A phone's reset-and-delete page: its heading, the group of irreversible actions and a word
// on what deleting means. While the account has no such phone it is empty; it does not leave
// by itself.
class DangerZoneScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Reset & delete");
    static inline const QString note =
        QStringLiteral("Deleted devices cannot be recovered. If you only need to free up space, open Files first.");

    explicit DangerZoneScreen(const QString& deviceId, QWidget* parent = nullptr);

    const QString& deviceId() const { return deviceId_; }
    // The page's content; hidden while the phone is not known.
    QWidget* body() const { return body_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    QString deviceId_;
    QWidget* body_;
    ScreenHeader* header_;
};
