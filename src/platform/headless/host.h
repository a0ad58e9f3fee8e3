// Headless back end: host controls for vev render and the tests.
#pragma once
#include <cstddef>
#include <cstdint>

