#pragma once

#include <QObject>

// Where the application stands in its life: resumed while it is the active application,
// hidden while every one of its windows is minimised or not exposed, inactive otherwise.
// The system's source is created on first use; tests install one they drive.
class LifeCycle : public QObject {
    Q_OBJECT
public:
    enum class State { resumed, inactive, hidden };
    Q_ENUM(State)

    using QObject::QObject;

    virtual State state() const = 0;

    static LifeCycle& current();
    // Installs `source` for the whole process; null restores the system's.
    static void setCurrent(LifeCycle* source);

signals:
    void stateChanged(LifeCycle::State state);
};
