#pragma once

#include <QString>
#include <QWidget>

// A plain titled page under what a screen shows over it (a sidebar beside it, a sheet or a
// page pushed on it), standing in for the page the program would have there. Its texts are
// selectable, as a data page's are.
class GalleryBackdropPage : public QWidget {
    Q_OBJECT
public:
    GalleryBackdropPage(const QString& title, const QString& message, QWidget* parent = nullptr);
};
