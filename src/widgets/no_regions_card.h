#pragma once

#include "models/plan.h"

#include <QWidget>

#include <optional>

class StyledText;

// The notice shown when no region can take a new phone, of any plan or of `plan`.
class NoRegionsCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int spaceAround = 10;
    static constexpr int iconSize = 17;
    static constexpr int iconGap = 11;
    static constexpr int messageGap = 4;

    explicit NoRegionsCard(std::optional<Plan> plan = std::nullopt, QWidget* parent = nullptr);

    void setPlan(std::optional<Plan> plan);
    QString title() const;
    QString message() const;

    static QString titleFor(const std::optional<Plan>& plan);
    static QString messageFor(const std::optional<Plan>& plan);

private:
    StyledText* title_;
    StyledText* message_;
};
