// Splitting independent native work over threads. Only the calling thread asks the host
// whether to stop (poll_interrupt); worker threads never do, since the host's interrupt check
// belongs to the thread that made the call.
#pragma once

#include <cstddef>
#include <functional>

namespace camcore {

// Threads parallel_for uses at most: the hardware threads this thread may run on (the
// processors the caller allows it, where the system says), at least 1.
unsigned hardware_threads() noexcept;

// Runs body(first, last) over [0, n) in chunks of `grain` items (the last one shorter), spread
// over up to hardware_threads() threads, the calling thread among them. Chunks run in no fixed
// order, so bodies must be independent. The calling thread polls for an interrupt between its
// chunks; after the first failure (or interrupt) no further chunk starts, every thread is
// joined, and that failure is raised again in the calling thread. With a single chunk, or a
// single hardware thread, everything runs in the calling thread.
void parallel_for(std::size_t n, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& body);

}  // namespace camcore
