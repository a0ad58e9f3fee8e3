/*
 * Defines the single shared world rectangle, 8000 by 6000 units.
 */
#include "common/rect.h"

const Rect WorldRect = MakeRect(0, 0, 8000, 6000);
