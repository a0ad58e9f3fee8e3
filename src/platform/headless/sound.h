// Headless back end: sound controls for vev render and the tests.
#pragma once
#include <cstddef>
#include <cstdint>

