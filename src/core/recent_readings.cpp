/*
 * Keeps recently read drawings in a list ordered most recently used first, bounded both by a count
 * of reads and by an estimated byte total from held_bytes. find moves a hit to the front. keep
 * drops any entry with the same key, then evicts from the back until the new read fits. find,
 * keep, reads and bytes each lock the mutex, and drop runs under that lock.
 */
#include "camcore/recent_readings.hpp"

#include <iterator>
#include <utility>

namespace camcore {

std::size_t held_bytes(const DrawingRead& read) {
    // Capacities rather than sizes are used, so reserved but unused space counts toward the
    // budget.
    std::size_t bytes = sizeof read + read.points.capacity() * sizeof(Point);
    for (const DrawnEntity& e : read.report.entities)
        bytes += sizeof e + e.type.capacity() + e.layer.capacity() + e.handle.capacity();
    for (const auto& [type, count] : read.report.skipped)
        bytes += sizeof(std::pair<std::string, std::size_t>) + type.capacity();
    for (const std::string& line : read.printed) bytes += sizeof(std::string) + line.capacity();
    return bytes;
}

RecentReadings::RecentReadings(std::size_t most_reads, std::size_t most_bytes)
    : most_reads_(most_reads), most_bytes_(most_bytes) {}

std::shared_ptr<const DrawingRead> RecentReadings::find(const std::string& key) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if (it->key != key) continue;
        // Splicing relinks the node without copying, which keeps the back of the list the least
        // recently used.
        kept_.splice(kept_.begin(), kept_, it);
        return kept_.front().read;
    }
    return nullptr;
}

void RecentReadings::keep(const std::string& key, std::shared_ptr<const DrawingRead> read) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = kept_.begin(); it != kept_.end(); ++it)
        if (it->key == key) {
            drop(it);
            break;
        }
    const std::size_t bytes = held_bytes(*read);
    // A read larger than the whole budget, or a count limit of zero, is not stored, and the
    // earlier entry with that key is already gone.
    if (bytes > most_bytes_ || most_reads_ == 0) return;
    // With most_reads 3 and three kept, the oldest is dropped first, leaving three after the push.
    while (!kept_.empty() && (kept_.size() >= most_reads_ || bytes_ + bytes > most_bytes_))
        drop(std::prev(kept_.end()));
    kept_.push_front(Kept{key, std::move(read), bytes});
    bytes_ += bytes;
}

void RecentReadings::drop(std::list<Kept>::iterator it) {
    bytes_ -= it->bytes;
    kept_.erase(it);
}

std::size_t RecentReadings::reads() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return kept_.size();
}

std::size_t RecentReadings::bytes() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}

}  // namespace camcore
