#pragma once

#include <QAccessible>
#include <QString>

#include <functional>

class QObject;

// Makes screen readers see every PressScale through its accessibleNode(). Idempotent.
void installPressScaleAccessible();

// The accessible action that runs a control's long press when it also has a tap.
const QString& longPressActionName();

// Tells screen readers that some of a control's states changed.
void notifyAccessibleState(QObject* control, QAccessible::State changed);

// Also hands every state change to `sink` (empty: none). Without a screen reader Qt drops the
// events, so tests look here.
void setAccessibleStateSink(std::function<void(QObject* control, QAccessible::State changed)> sink);
