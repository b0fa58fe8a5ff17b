#include "camcore/errors.hpp"

#include <atomic>

namespace camcore {

namespace {
std::atomic<InterruptPoll> g_poll{nullptr};
thread_local bool t_poll_disabled = false;
}

void set_interrupt_poll(InterruptPoll poll) noexcept { g_poll.store(poll); }

void disable_interrupt_poll_in_this_thread() noexcept { t_poll_disabled = true; }

void poll_interrupt() {
    if (t_poll_disabled) return;
    InterruptPoll poll = g_poll.load(std::memory_order_relaxed);
    if (poll != nullptr && poll()) throw Interrupted{};
}

}  // namespace camcore
