#pragma once

#include <QLineEdit>

#include <optional>

struct ImeState;

// The invisible field that stands in for the phone's keyboard, so that the computer's input
// methods can type into the phone: one logical pixel, painted not at all, but shown, since a
// hidden widget cannot take the focus. Its keyboard follows the phone's focused text field.
class DeviceKeyboardField final : public QLineEdit {
    Q_OBJECT
public:
    static inline const QString name = QStringLiteral("device keyboard");
    static inline const QString key = QStringLiteral("device-keyboard-field");

    explicit DeviceKeyboardField(QWidget* parent = nullptr);

    // The phone's keyboard state, none when it has said nothing.
    void follow(const std::optional<ImeState>& ime);
    // Back to the seed alone, the caret after it.
    void reseed(const QString& seed);

    Qt::EnterKeyType enterKey() const { return enterKey_; }
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Keeps to its parent's bottom-left corner.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Qt::EnterKeyType enterKey_ = Qt::EnterKeyDone;
};
