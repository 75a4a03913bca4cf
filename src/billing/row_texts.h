#pragma once

#include "theme/color_ref.h"

#include <QString>
#include <QWidget>

#include <optional>

class StyledText;

// A settings row's label with its status line under it, for rows that must not cut the status:
// the line wraps by lines in a narrow column, and the row grows to hold it. Looks as the row's
// own label and status do; the texts change in place.
class RowTexts : public QWidget {
    Q_OBJECT
public:
    RowTexts(const QString& label, const QString& status, std::optional<ColorRef> statusColor = std::nullopt,
             QWidget* parent = nullptr);

    void set(const QString& label, const QString& status, std::optional<ColorRef> statusColor = std::nullopt);
    QString label() const;
    QString status() const;

private:
    StyledText* label_;
    StyledText* status_;
    std::optional<ColorRef> statusColor_;
};
