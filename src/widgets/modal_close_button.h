#pragma once

#include "widgets/app_icon_button.h"

// The round close button of sheets and dialogs: 30 × 30, a close cross in textSecondary on
// surface1 with a divider border. Without an action it closes the modal element it sits in.
class ModalCloseButton : public AppIconButton {
    Q_OBJECT
public:
    static constexpr qreal box = 30;

    explicit ModalCloseButton(const QString& semanticLabel = QStringLiteral("Close"), Action onPressed = {},
                              QWidget* parent = nullptr);
};
