#pragma once

#include <cstddef>

// Counts of operator new in a test program that links test_allocations: its
// operator new (every form but the aligned ones) takes each block from
// malloc and counts it, on any thread.

// Every byte asked of operator new so far: a difference of two readings
// shows what a piece of work allocated.
size_t allocated_bytes();

// The largest single request since the last reset_largest_allocation.
size_t largest_allocation();
void reset_largest_allocation();
