// Error reporting of the native core. The core knows nothing of Python; the binding layer
// turns each kind into the matching Python exception type.
#pragma once

#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace camcore {

enum class ErrorKind {
    Value,         // ValueError
    Index,         // IndexError
    ZeroDivision,  // ZeroDivisionError
    Overflow,      // OverflowError
    Memory,        // MemoryError
    Type,          // TypeError
    LinAlg,        // numpy.linalg.LinAlgError
    Runtime,       // RuntimeError
};

class Error : public std::runtime_error {
public:
    Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    ErrorKind kind() const noexcept { return kind_; }

private:
    ErrorKind kind_;
};

[[noreturn]] inline void raise(ErrorKind kind, const std::string& message) { throw Error(kind, message); }

// A Memory error that says what could not be had, where a bare std::bad_alloc says nothing:
// "not enough memory for <count> <what> (<MiB> MiB)".
[[noreturn]] void raise_no_memory(std::size_t count, std::size_t item_size, std::string_view what);

// std::vector<T>(count), and reserve, raising raise_no_memory's error when the memory is not there.
template <class T>
std::vector<T> make_vector(std::size_t count, std::string_view what) {
    try {
        return std::vector<T>(count);
    } catch (const std::bad_alloc&) {
        raise_no_memory(count, sizeof(T), what);
    } catch (const std::length_error&) {
        raise_no_memory(count, sizeof(T), what);
    }
}

template <class T>
void reserve_for(std::vector<T>& v, std::size_t count, std::string_view what) {
    try {
        v.reserve(count);
    } catch (const std::bad_alloc&) {
        raise_no_memory(count, sizeof(T), what);
    } catch (const std::length_error&) {
        raise_no_memory(count, sizeof(T), what);
    }
}

// Thrown when the host asked the running operation to stop (Ctrl-C). The host's own
// interrupt error is already pending when this is thrown; the binding layer lets it through.
struct Interrupted {};

// Long loops call poll_interrupt() now and then. The binding layer installs a poll function
// that asks the interpreter for pending signals; without one, polling does nothing.
using InterruptPoll = bool (*)();
void set_interrupt_poll(InterruptPoll poll) noexcept;
void poll_interrupt();

// For step i of a long loop: poll_interrupt() on steps period - 1, 2 period - 1, ... (`period`
// a power of two), often enough for a prompt stop, seldom enough to cost nothing.
inline void poll_every(std::size_t i, std::size_t period = std::size_t{1} << 14) {
    if ((i & (period - 1)) == period - 1) poll_interrupt();
}

// Worker threads started by the core call this first: their poll_interrupt() does nothing, as
// only the thread that made the host's call may ask the host.
void disable_interrupt_poll_in_this_thread() noexcept;

}  // namespace camcore
