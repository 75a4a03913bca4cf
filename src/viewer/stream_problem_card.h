#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class OverlayActions;
class StyledText;

// Why the phone could not be opened, with "Try again" and, when offered, "Try in Saver". The
// viewer centres it over the darkened picture area while it holds a problem.
class StreamProblemCard : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    static constexpr int widest = 360;
    static constexpr int padding = 22;
    static constexpr int radius = 18;
    static inline const QString title = QStringLiteral("Couldn't open the phone");
    static inline const QString saverLabel = QStringLiteral("Try in Saver");

    StreamProblemCard(const QString& message, Action retry, Action saver, QWidget* parent = nullptr);

    QString message() const { return message_; }
    bool offersSaver() const { return offersSaver_; }
    OverlayActions* actions() const { return actions_; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString message_;
    bool offersSaver_;
    OverlayActions* actions_;
};
