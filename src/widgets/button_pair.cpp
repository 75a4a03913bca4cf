#include "widgets/button_pair.h"

#include "widgets/primary_button.h"
#include "widgets/secondary_button.h"

#include <QHBoxLayout>

QHBoxLayout* buttonPair(SecondaryButton* secondary, PrimaryButton* primary, int gap) {
    secondary->setButtonHeight(primary->buttonHeight());
    secondary->setRadius(primary->radius());
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(gap);
    row->addWidget(secondary, 1);
    row->addWidget(primary, 1);
    return row;
}
