#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;

// A plain page that names what it stands for, until the screen itself is built. Its texts are
// selectable, as a data page's would be.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    PlaceholderPage(const QString& title, const QString& message, QWidget* parent = nullptr);

    QString title() const { return title_; }

protected:
    // A close button named `label` beside the title, closing the side panel or modal element
    // the page sits in: the screen it stands for closes its panel the same way.
    void addClose(const QString& label);

private:
    QString title_;
    QHBoxLayout* titleRow_;
};
