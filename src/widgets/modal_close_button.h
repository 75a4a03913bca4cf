#pragma once

#include "theme/modal_styles.h"
#include "widgets/app_icon_button.h"

// The round close button of sheets and dialogs, a close cross in the look of the sheet's close
// style. Without an action it closes the modal element it sits in.
class ModalCloseButton : public AppIconButton {
    Q_OBJECT
public:
    explicit ModalCloseButton(const QString& semanticLabel = QStringLiteral("Close"), Action onPressed = {},
                              QWidget* parent = nullptr, const style::IconButton& st = style::Sheet::standard().close);
};
