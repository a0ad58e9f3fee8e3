// Real-to-integer conversions that never invoke undefined behaviour.
#pragma once
#include <cstdint>

// Truncates toward zero; NaN gives 0, values beyond the 32-bit range saturate.
int32_t TruncToInt32(double v);
// Clamps a 64-bit value into the signed 32-bit range.
int32_t ClampToInt32(int64_t v);
