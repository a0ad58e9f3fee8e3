// Headless back end: dialog controls for vev render and the tests.
#pragma once
#include <cstddef>
#include <cstdint>

