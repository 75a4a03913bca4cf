#pragma once

class PrimaryButton;
class QHBoxLayout;
class SecondaryButton;

// A secondary and a primary button side by side, sharing the row's width: the secondary takes
// the primary's height and corners, as two controls of one row are one size.
QHBoxLayout* buttonPair(SecondaryButton* secondary, PrimaryButton* primary, int gap);
