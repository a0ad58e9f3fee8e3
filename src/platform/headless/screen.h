// Headless back end: screen controls for vev render and the tests.
#pragma once
#include <cstddef>
#include <cstdint>

