#pragma once

#include <QByteArray>
#include <QWidget>

#include <functional>
#include <optional>

class AccountAvatar;
class PressScale;
class QStackedWidget;
class StyledText;

// The foot of the full sidebar: the account's avatar and display name (a shimmering block
// while the identity loads) in one pressable that opens the identity menu, with the button
// that opens the account switcher at the end of its row.
class SidebarIdentity : public QWidget {
    Q_OBJECT
public:
    SidebarIdentity(std::function<void(QPoint windowPosition)> onOpen, std::function<void(QWidget* anchor)> onSwitch,
                    QWidget* parent = nullptr);

    void setIdentity(const QString& initials, const QString& displayName, bool loading,
                     const std::optional<QByteArray>& photo = std::nullopt);
    AccountAvatar* avatar() const { return avatar_; }
    PressScale* area() const { return area_; }
    PressScale* switchButton() const { return switch_; }
    QString shownName() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeSwitch();

    PressScale* area_;
    PressScale* switch_;
    AccountAvatar* avatar_;
    QStackedWidget* name_;
    StyledText* nameText_;
};

// The window position of `widget`'s top-left corner, the origin while it is not laid out.
QPoint windowPositionOf(const QWidget* widget);
