#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class PrimaryButton;
class SecondaryButton;

// The buttons under a card drawn over the phone picture: "Try again" in gold, then one dark
// button with light text, side by side when they fit and stacked when not, centred either way.
class OverlayActions : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    static constexpr int spacing = 10;
    static constexpr int buttonHeight = 46;
    static inline const QString retryLabel = QStringLiteral("Try again");

    // Each button shows only with its action.
    OverlayActions(Action retry, const QString& secondaryLabel, Action secondary, QWidget* parent = nullptr);

    bool isEmpty() const;
    PrimaryButton* retryButton() const;
    SecondaryButton* secondaryButton() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<QWidget*> buttons() const;
    bool fitsOneRow(int width) const;
    void place();

    QPointer<PrimaryButton> retry_;
    QPointer<SecondaryButton> secondary_;
};
