#pragma once

#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>

class AppIcon;
class QVariantAnimation;
class RatingButton;
class RatingBurst;
class StyledText;

// "How did we do?" with five scores; once one is chosen it thanks the user and takes no more.
class SupportRating : public QWidget {
    Q_OBJECT
public:
    static constexpr int scores = 5;
    static constexpr std::chrono::milliseconds crossFade{200};
    static constexpr std::chrono::milliseconds scaleIn{650};
    static constexpr std::chrono::milliseconds burst{750};
    static constexpr qreal scaleFrom = 0.55;
    static constexpr qreal elasticPeriod = 0.4;
    static constexpr qreal othersOpacity = 0.45;

    explicit SupportRating(std::function<void(int score)> onRate, QWidget* parent = nullptr);

    // The score shown as chosen, or none to ask again.
    void setChosen(std::optional<int> score);
    std::optional<int> chosen() const { return chosen_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void choose(int score);
    void refresh(bool animate);

    std::function<void(int)> onRate_;
    std::optional<int> chosen_;
    QWidget* heading_;
    AppIcon* check_;
    StyledText* ask_;
    StyledText* thanks_;
    QList<RatingButton*> buttons_;
    RatingBurst* burst_;
    QVariantAnimation* fade_;   // 0 asking … 1 thanked
    QVariantAnimation* swap_;   // the heading's new content coming in, 0 … 1
    QPixmap leaving_;           // the heading's old content, fading out under the new
};
