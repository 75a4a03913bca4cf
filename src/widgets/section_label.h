#pragma once

#include <QMargins>
#include <QWidget>

class StyledText;

// An upper-cased overline heading a section, with an optional view at its end.
class SectionLabel : public QWidget {
    Q_OBJECT
public:
    explicit SectionLabel(const QString& text, QWidget* trailing = nullptr, QMargins padding = {0, 0, 0, 10},
                          QWidget* parent = nullptr);

    QString shownText() const;

private:
    StyledText* text_;
};
