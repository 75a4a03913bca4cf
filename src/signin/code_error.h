#pragma once

#include <QWidget>

#include <optional>

class StyledText;

// The line under a code input: an empty space 6 high while there is no error, else the error
// centred 10 below the input in the error colour, read out as a live region.
class CodeError : public QWidget {
    Q_OBJECT
public:
    static constexpr int emptyHeight = 6;
    static constexpr int textGap = 10;

    explicit CodeError(QWidget* parent = nullptr);

    std::optional<QString> text() const { return text_; }
    void setText(std::optional<QString> text);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void readOut();

    StyledText* line_;
    std::optional<QString> text_;
};
