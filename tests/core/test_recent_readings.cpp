#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "camcore/recent_readings.hpp"

using camcore::DrawingRead;
using camcore::RecentReadings;

namespace {

std::shared_ptr<const DrawingRead> read_of(std::size_t points, const std::string& line = "") {
    auto read = std::make_shared<DrawingRead>();
    read->points.assign(points, camcore::Point{1.0, 2.0});
    if (!line.empty()) read->printed.push_back(line);
    return read;
}

}  // namespace

TEST(RecentReadings, KeepsTheMostRecentFewAndDropsTheOneUsedLongestAgo) {
    RecentReadings kept(3, std::size_t{1} << 20);
    const auto a = read_of(10), b = read_of(20), c = read_of(30), d = read_of(40);
    kept.keep("a", a);
    kept.keep("b", b);
    kept.keep("c", c);
    EXPECT_EQ(kept.find("a"), a);  // now the most recent: b was used longest ago
    kept.keep("d", d);
    EXPECT_EQ(kept.reads(), 3u);
    EXPECT_EQ(kept.find("b"), nullptr);
    EXPECT_EQ(kept.find("a"), a);
    EXPECT_EQ(kept.find("c"), c);
    EXPECT_EQ(kept.find("d"), d);
    EXPECT_EQ(kept.find("e"), nullptr);

    // Kept again under a key it holds: the new read stands in place of the old one.
    const auto a2 = read_of(11);
    kept.keep("a", a2);
    EXPECT_EQ(kept.reads(), 3u);
    EXPECT_EQ(kept.find("a"), a2);
    EXPECT_EQ(kept.bytes(), held_bytes(*a2) + held_bytes(*c) + held_bytes(*d));
}

TEST(RecentReadings, HoldsNoMoreBytesThanItsLimit) {
    const auto small = read_of(1000), large = read_of(5000, std::string(100, 'x'));
    EXPECT_GE(held_bytes(*small), 1000 * sizeof(camcore::Point));
    EXPECT_GE(held_bytes(*large), held_bytes(*read_of(5000)) + 100);

    RecentReadings kept(10, held_bytes(*large) + held_bytes(*small));
    kept.keep("s1", small);
    kept.keep("s2", small);
    kept.keep("large", large);  // the older small one goes to make room
    EXPECT_EQ(kept.find("s1"), nullptr);
    EXPECT_EQ(kept.find("s2"), small);
    EXPECT_EQ(kept.find("large"), large);
    EXPECT_LE(kept.bytes(), held_bytes(*large) + held_bytes(*small));

    // A read larger than the whole limit is not kept, and leaves the others as they were.
    kept.keep("huge", read_of(100000));
    EXPECT_EQ(kept.find("huge"), nullptr);
    EXPECT_EQ(kept.reads(), 2u);

    RecentReadings none(0, std::size_t{1} << 20);
    none.keep("a", small);
    EXPECT_EQ(none.find("a"), nullptr);
}
