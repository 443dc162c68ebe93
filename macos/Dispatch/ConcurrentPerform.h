#pragma once
// A parallel loop over indices 0..iterations-1 on a pool of real threads; the calling thread
// takes part and returns when every index has run exactly once.

#include <cstddef>
#include <functional>

namespace dispatch {

void concurrentPerform(std::size_t iterations, const std::function<void(std::size_t)>& body);

// Threads that can run a concurrentPerform body at once (pool threads plus the caller).
std::size_t concurrentWidth();

} // namespace dispatch
