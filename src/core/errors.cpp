#include "camcore/errors.hpp"

#include <atomic>

namespace camcore {

namespace {
std::atomic<InterruptPoll> g_poll{nullptr};
}

void set_interrupt_poll(InterruptPoll poll) noexcept { g_poll.store(poll); }

void poll_interrupt() {
    InterruptPoll poll = g_poll.load(std::memory_order_relaxed);
    if (poll != nullptr && poll()) throw Interrupted{};
}

}  // namespace camcore
