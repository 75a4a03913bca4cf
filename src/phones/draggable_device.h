#pragma once

#include "theme/single_child_frame.h"

#include <QString>
#include <QStringList>

#include <optional>

// Makes a phone's view draggable onto a group, carrying the phone (or, when it is among
// `together`, all of those) and the group it is dragged from. Until phone groups take drops,
// it only holds its content.
class DraggableDevice : public SingleChildFrame {
    Q_OBJECT
public:
    DraggableDevice(QString phoneId, std::optional<QString> fromGroup, QStringList together, QWidget* content,
                    QWidget* parent = nullptr);

    const QString& phoneId() const { return phoneId_; }
    const std::optional<QString>& fromGroup() const { return fromGroup_; }
    // The ids a drag carries.
    QStringList dragged() const;
    void setDrag(std::optional<QString> fromGroup, QStringList together);

private:
    QString phoneId_;
    std::optional<QString> fromGroup_;
    QStringList together_;
};
