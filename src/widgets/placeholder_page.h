#pragma once

#include <QString>
#include <QWidget>

// A plain page that names what it stands for, until the screen itself is built. Its texts are
// selectable, as a data page's would be.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    PlaceholderPage(const QString& title, const QString& message, QWidget* parent = nullptr);

    QString title() const { return title_; }

private:
    QString title_;
};
