// A counting global allocator for test and benchmark programs: link counting_new.cpp in and
// read how many times operator new (any form) has run.
#pragma once

long long AllocationCount();
