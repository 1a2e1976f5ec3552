// How much memory a piece of work takes at its peak, for tests that hold a reader of outside
// bytes to memory that follows its input.
#pragma once

#include <cstddef>
#include <functional>

// Runs Work in a child process and gives how far the child's peak resident size rose above
// what it had when it started (in KiB); SIZE_MAX when the child could not run, died or Work
// threw.
size_t PeakMemoryGrowthKiB(const std::function<void()>& work);
