#include "camcore/parallel.hpp"

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "camcore/errors.hpp"

namespace camcore {

unsigned hardware_threads() noexcept {
    // Asked once: the runtime library reads it from the system on every call.
    static const unsigned n = std::max(1u, std::thread::hardware_concurrency());
#ifdef __linux__
    // The processors this thread may run on, which a caller limits (taskset,
    // os.sched_setaffinity); asked each time, since the caller may change them.
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0) return std::min(n, static_cast<unsigned>(count));
    }
#endif
    return n;
}

void parallel_for(std::size_t n, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& body) {
    if (n == 0) return;
    grain = std::max<std::size_t>(grain, 1);
    const std::size_t chunks = n / grain + (n % grain != 0);
    const auto chunk_range = [&](std::size_t c) { body(c * grain, std::min(n, (c + 1) * grain)); };
    const std::size_t threads = chunks == 1 ? 1 : std::min<std::size_t>(hardware_threads(), chunks);
    if (threads <= 1) {
        for (std::size_t c = 0; c < chunks; ++c) {
            poll_interrupt();
            chunk_range(c);
        }
        return;
    }

    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex error_mutex;
    std::exception_ptr error;
    const auto run = [&](bool caller) {
        try {
            while (!stop.load(std::memory_order_relaxed)) {
                if (caller) poll_interrupt();
                const std::size_t c = next.fetch_add(1, std::memory_order_relaxed);
                if (c >= chunks) return;
                chunk_range(c);
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(error_mutex);
            if (!error) error = std::current_exception();
            stop.store(true);
        }
    };

    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    try {
        for (std::size_t i = 1; i < threads; ++i)
            pool.emplace_back([&run] {
                disable_interrupt_poll_in_this_thread();
                run(false);
            });
    } catch (const std::system_error&) {
        // ignored: no more threads to be had; the ones started and the caller share the work
    }
    run(true);
    for (std::thread& t : pool) t.join();
    if (error) std::rethrow_exception(error);
}

}  // namespace camcore
