/*
 * Reports out-of-memory failures with their size rounded up to whole MiB, and lets long loops
 * check a process-wide interrupt callback that each thread can switch off for itself.
 */
#include "camcore/errors.hpp"

#include <atomic>
#include <cmath>
#include <cstdio>

namespace camcore {

namespace {
std::atomic<InterruptPoll> g_poll{nullptr};
thread_local bool t_poll_disabled = false;
}  // namespace

void raise_no_memory(std::size_t count, std::size_t item_size, std::string_view what) {
    // Computed in double, so count times item_size cannot wrap around; 1.2 MiB prints as 2.
    const double mib = static_cast<double>(count) * static_cast<double>(item_size) / (1024.0 * 1024.0);
    char size[64];
    std::snprintf(size, sizeof size, "%.0f", std::ceil(mib));
    raise(ErrorKind::Memory,
          "not enough memory for " + std::to_string(count) + " " + std::string(what) + " (" + size + " MiB)");
}

void set_interrupt_poll(InterruptPoll poll) noexcept { g_poll.store(poll); }

void disable_interrupt_poll_in_this_thread() noexcept { t_poll_disabled = true; }

void poll_interrupt() {
    if (t_poll_disabled) return;
    InterruptPoll poll = g_poll.load(std::memory_order_relaxed);
    // A true result from the callback unwinds the caller by throwing Interrupted.
    if (poll != nullptr && poll()) throw Interrupted{};
}

}  // namespace camcore
