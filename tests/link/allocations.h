#pragma once

#include <cstddef>

// Every byte asked of operator new in this test program so far, by any
// thread: a difference of two readings shows what a piece of work allocated.
size_t allocated_bytes();
