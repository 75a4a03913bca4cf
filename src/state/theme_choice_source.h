#pragma once

#include "models/preference_choices.h"

#include <QObject>

// Where the palette binding reads the user's theme choice: the application state, which
// tells of every change of its data through changed().
class ThemeChoiceSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual ThemeChoice themeChoice() const = 0;

signals:
    void changed();
};
