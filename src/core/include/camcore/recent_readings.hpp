// The last few drawings a reader read, so that a drawing asked for again unchanged (the same
// bytes, with the same arguments) is not read once more: what each read gave, kept under a key
// that the reader makes from the file's bytes and its arguments. A few reads at most and no
// more bytes than a limit; the read used longest ago goes first.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camcore/contour_checks.hpp"
#include "camcore/geometry.hpp"

namespace camcore {

// What one read of a drawing gave. Never changed once made: a reader's cache and every array
// handed out from it share it.
struct DrawingRead {
    std::vector<Point> points;         // in the order made
    DrawingReport report;              // what each drawn entity gave
    std::vector<std::string> printed;  // the lines the read printed, in order
};

// The bytes a read holds (its points, its record and its printed lines), near enough to bound
// what a cache keeps.
std::size_t held_bytes(const DrawingRead& read);

class RecentReadings {
public:
    RecentReadings(std::size_t most_reads, std::size_t most_bytes);

    // The read kept under `key`, which becomes the most recent; null when there is none.
    std::shared_ptr<const DrawingRead> find(const std::string& key);

    // Keeps `read` under `key` (in place of what was kept under it) as the most recent, and
    // drops the oldest reads while more than `most_reads` are kept or they hold more than
    // `most_bytes`. A read that alone holds more than `most_bytes` is not kept.
    void keep(const std::string& key, std::shared_ptr<const DrawingRead> read);

    std::size_t reads() const;
    std::size_t bytes() const;

private:
    struct Kept {
        std::string key;
        std::shared_ptr<const DrawingRead> read;
        std::size_t bytes;
    };
    void drop(std::list<Kept>::iterator it);

    const std::size_t most_reads_, most_bytes_;
    std::size_t bytes_ = 0;
    std::list<Kept> kept_;  // the most recent first; a few, so searched in turn
    mutable std::mutex mutex_;
};

}  // namespace camcore
