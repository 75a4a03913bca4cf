#include "phones/draggable_device.h"

DraggableDevice::DraggableDevice(QString phoneId, std::optional<QString> fromGroup, QStringList together,
                                 QWidget* content, QWidget* parent)
    : SingleChildFrame(content, parent), phoneId_(std::move(phoneId)), fromGroup_(std::move(fromGroup)),
      together_(std::move(together)) {}

QStringList DraggableDevice::dragged() const {
    return together_.contains(phoneId_) ? together_ : QStringList{phoneId_};
}

void DraggableDevice::setDrag(std::optional<QString> fromGroup, QStringList together) {
    fromGroup_ = std::move(fromGroup);
    together_ = std::move(together);
}
