#pragma once

// Makes screen readers see every PressScale through its accessibleNode(). Idempotent.
void installPressScaleAccessible();
