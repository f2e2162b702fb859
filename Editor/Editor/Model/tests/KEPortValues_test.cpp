#include "Model/KEPortValues.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

KEValueRef portNumber(double value) {
    return KEValue::valueWithFloat(value);
}

// Ports 10, 20, ... (count of them), port p holding p / 10.
KEValuesMap tenPorts(int count) {
    KEValuesMap values;
    for (int i = 1; i <= count; ++i) {
        values.emplace(static_cast<std::uint64_t>(10 * i), portNumber(i));
    }
    return values;
}

// Entry by entry, each value the very object of the map, in both directions.
void expectSameEntries(const KEPortValues& values, const KEValuesMap& expected) {
    ASSERT_EQ(values.size(), expected.size());
    EXPECT_EQ(values.empty(), expected.empty());
    auto entry = values.begin();
    for (const auto& [port, value] : expected) {
        ASSERT_NE(entry, values.end());
        EXPECT_EQ(entry->first, port);
        EXPECT_EQ(entry->second, value) << port;
        ++entry;
    }
    EXPECT_EQ(entry, values.end());
    auto back = values.end();
    for (auto wanted = expected.rbegin(); wanted != expected.rend(); ++wanted) {
        --back;
        EXPECT_EQ(back->first, wanted->first);
    }
    EXPECT_EQ(back, values.begin());
    for (const auto& [port, value] : expected) {
        const auto found = values.find(port);
        ASSERT_NE(found, values.end()) << port;
        EXPECT_EQ(found->second, value);
        EXPECT_TRUE(values.contains(port));
    }
}

// Changes across the chunks of a document of 2,000 ports: before the first, between two, past the last,
// replaced, removed, enough to split a chunk, enough to empty chunks, the reset marker, repeated ports.
TEST(KEPortValues, ChangesGiveTheMapThatTheSameEditsOfAStdMapGive) {
    const KEValuesMap start = tenPorts(2000);
    const KEValueRef one = portNumber(1);
    const KEValueRef two = portNumber(2);
    const auto range = [](std::uint64_t from, std::uint64_t to, std::uint64_t step, const KEValueRef& value,
                          bool remove) {
        std::vector<KEPortValues::Change> changes;
        for (std::uint64_t port = from; port <= to; port += step) {
            changes.push_back({port, value, remove});
        }
        return changes;
    };
    const struct {
        const char* name;
        std::vector<KEPortValues::Change> changes;
    } rows[] = {
        {"nothing", {}},
        {"a new port before the first", {{5, one, false}}},
        {"a new port between two", {{12345, one, false}}},
        {"a new port past the last", {{1'000'000, one, false}}},
        {"a value replaced", {{10'000, one, false}}},
        {"the reset marker", {{10'000, nullptr, false}, {3, nullptr, false}}},
        {"a port removed", {{10'000, nullptr, true}}},
        {"a port that is not there removed", {{10'001, nullptr, true}}},
        {"the first and the last removed", {{10, nullptr, true}, {20'000, nullptr, true}}},
        {"one chunk grown past its size", range(1001, 3999, 2, one, false)},
        {"every port removed but a few", range(10, 19'950, 10, nullptr, true)},
        {"every port removed", range(10, 20'000, 10, nullptr, true)},
        {"a port twice in a batch: the later wins",
         {{500, one, false}, {700, one, false}, {500, two, false}, {700, nullptr, true}}},
        {"given out of order", {{30'000, one, false}, {15, two, false}, {9'995, one, false}}},
    };
    const KEPortValues values(start);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KEValuesMap expected = start;
        for (const KEPortValues::Change& change : row.changes) {
            if (change.remove) {
                expected.erase(change.port);
            } else {
                expected.insert_or_assign(change.port, change.value);
            }
        }
        const KEPortValues changed = values.withChanges(row.changes);
        expectSameEntries(changed, expected);
        EXPECT_EQ(changed.toMap(), expected);
        expectSameEntries(values, start);
    }
}

// Long runs of single changes, as values are written over time, checked against a std::map after each.
TEST(KEPortValues, RunsOfSingleChangesStayInStepWithAStdMap) {
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        KEValuesMap expected;
        KEPortValues values;
        for (int step = 0; step < 3000; ++step) {
            // Ports from a narrow range, so that changes replace and remove as often as they add.
            const std::uint64_t port = random() % 700;
            if (random() % 3 == 0) {
                expected.erase(port);
                values = values.withoutValue(port);
            } else {
                const KEValueRef value = portNumber(step);
                expected.insert_or_assign(port, value);
                values = values.withValue(port, value);
            }
            if (step % 250 == 0) {
                expectSameEntries(values, expected);
            }
            ASSERT_EQ(values.size(), expected.size());
        }
        expectSameEntries(values, expected);
    }
}

// Stepping from a found entry reaches its neighbours in the map, either way, wherever the entry lies.
void expectNeighbours(const KEPortValues& values, const KEValuesMap& expected, std::uint64_t port) {
    const auto wanted = expected.find(port);
    const auto found = values.find(port);
    ASSERT_EQ(found == values.end(), wanted == expected.end()) << port;
    if (wanted == expected.end()) {
        return;
    }
    const auto next = std::next(found);
    if (std::next(wanted) == expected.end()) {
        EXPECT_EQ(next, values.end()) << port;
    } else {
        ASSERT_NE(next, values.end()) << port;
        EXPECT_EQ(next->first, std::next(wanted)->first) << port;
        EXPECT_EQ(std::prev(next), found) << port;
    }
    if (wanted == expected.begin()) {
        EXPECT_EQ(found, values.begin()) << port;
    } else {
        EXPECT_EQ(std::prev(found)->first, std::prev(wanted)->first) << port;
        EXPECT_EQ(std::next(std::prev(found)), found) << port;
    }
}

// A port whose entry differs between two versions, with its value objects (null for none).
struct Difference {
    std::uint64_t port;
    const KEValue* before;
    const KEValue* after;
    bool operator==(const Difference&) const = default;
};

std::vector<Difference> differences(const KEPortValues& before, const KEPortValues& after) {
    std::vector<Difference> found;
    const bool whole = KEPortValues::visitDifferences(
        before, after, std::numeric_limits<std::size_t>::max(),
        [&](std::uint64_t port, const KEValueRef* was, const KEValueRef* is) {
            found.push_back({port, was ? was->get() : nullptr, is ? is->get() : nullptr});
        });
    EXPECT_TRUE(whole);
    return found;
}

// What a batch changed in a std::map: of the ports it touched (with the value objects they held before it,
// null for none), those now held by another object or no longer held, or held anew.
std::vector<Difference> differences(const std::map<std::uint64_t, const KEValue*>& touched,
                                    const KEValuesMap& after) {
    std::vector<Difference> found;
    for (const auto& [port, was] : touched) {
        const auto is = after.find(port);
        const bool heldBefore = was != nullptr;
        const bool heldAfter = is != after.end();
        if (heldBefore != heldAfter || (heldAfter && is->second.get() != was)) {
            found.push_back({port, was, heldAfter ? is->second.get() : nullptr});
        }
    }
    return found;
}

// Seeded runs of batches of changes on a document of 8,000 ports, 1,000 apart, checked against the same
// edits of a std::map: the first half of each run mostly adds ports, the second mostly removes them, so that
// runs at one place grow a part of the document to several times its size and then empty it again. Older
// versions keep their entries throughout.
TEST(KEPortValues, RandomBatchesStayInStepWithAStdMap) {
    constexpr std::uint64_t kMiddle = 4'000'000;
    const struct {
        const char* name;
        unsigned seed;
        // Changed ports are drawn from [from, from + span).
        std::uint64_t from;
        std::uint64_t span;
        std::size_t largestBatch;
        int steps;
    } rows[] = {
        {"single changes over the document", 1, 0, 2 * kMiddle, 1, 600},
        {"batches over the document", 2, 0, 2 * kMiddle + 5000, 300, 300},
        {"single changes at one place", 3, kMiddle, 2000, 1, 2000},
        {"batches at one place", 4, kMiddle, 30'000, 200, 300},
        {"batches at the start", 5, 0, 20'000, 200, 300},
        {"batches past the end", 6, 2 * kMiddle, 30'000, 200, 300},
        {"large batches over a wide part", 7, kMiddle / 2, kMiddle, 3000, 80},
    };
    KEValuesMap start;
    for (std::uint64_t port = 1000; port <= 2 * kMiddle; port += 1000) {
        start.emplace(port, portNumber(static_cast<double>(port)));
    }
    const KEPortValues initial(start);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::mt19937 random(row.seed);
        KEValuesMap expected = start;
        KEPortValues values = initial;
        std::vector<std::pair<KEPortValues, KEValuesMap>> kept;
        for (int step = 0; step < row.steps; ++step) {
            const unsigned removals = step < row.steps / 2 ? 20 : 80;
            const std::size_t batch = 1 + random() % row.largestBatch;
            std::vector<KEPortValues::Change> changes;
            for (std::size_t i = 0; i < batch; ++i) {
                std::uint64_t port = row.from + random() % row.span;
                // Half of them at a port that is there, when there is one at or after the one drawn.
                if (random() % 2 == 0) {
                    if (const auto there = expected.lower_bound(port); there != expected.end()) {
                        port = there->first;
                    }
                }
                const bool remove = random() % 100 < removals;
                changes.push_back({port, remove ? nullptr : portNumber(step), remove});
            }
            // A copy of the map is dear: whether a version equals the one before is asked now and then.
            const bool compared = step % 10 == 0;
            const KEValuesMap before = compared ? expected : KEValuesMap{};
            // The values of the ports the batch touches, before it.
            std::map<std::uint64_t, const KEValue*> touched;
            for (const KEPortValues::Change& change : changes) {
                const auto there = expected.find(change.port);
                touched.emplace(change.port, there == expected.end() ? nullptr : there->second.get());
            }
            for (const KEPortValues::Change& change : changes) {
                if (change.remove) {
                    expected.erase(change.port);
                } else {
                    expected.insert_or_assign(change.port, change.value);
                }
            }
            const KEPortValues previous = values;
            values = batch == 1 && changes[0].remove ? values.withoutValue(changes[0].port)
                     : batch == 1                    ? values.withValue(changes[0].port, changes[0].value)
                                                     : values.withChanges(changes);
            ASSERT_EQ(values.size(), expected.size()) << step;
            if (compared) {
                EXPECT_EQ(values == previous, expected == before) << step;
            }
            EXPECT_EQ(differences(previous, values), differences(touched, expected)) << step;
            for (const KEPortValues::Change& change : changes) {
                expectNeighbours(values, expected, change.port);
            }
            if (step % (row.steps / 8) == 0) {
                ASSERT_NO_FATAL_FAILURE(expectSameEntries(values, expected)) << step;
                // Built anew, the same entries lie in other chunks.
                const KEPortValues rebuilt(expected);
                EXPECT_TRUE(values == rebuilt);
                EXPECT_TRUE(KEPortValues::isEqual(rebuilt, values));
                kept.emplace_back(values, expected);
            }
        }
        ASSERT_NO_FATAL_FAILURE(expectSameEntries(values, expected));
        EXPECT_EQ(values.toMap(), expected);
        for (const auto& [version, entries] : kept) {
            ASSERT_NO_FATAL_FAILURE(expectSameEntries(version, entries));
        }
        expectSameEntries(initial, start);
    }
}

// However long a run of changes at one place, a change there copies no more entries than a chunk holds:
// what runs of additions grow is split, and what runs of removals leave is still found in order.
TEST(KEPortValues, AChangeWhereRunsOfChangesWentCopiesLittle) {
    constexpr std::uint64_t kSpacing = 100'000;
    constexpr std::uint64_t kPlace = 10'000 * kSpacing;
    KEValuesMap expected;
    for (std::uint64_t port = kSpacing; port <= 20'000 * kSpacing; port += kSpacing) {
        expected.emplace(port, portNumber(1));
    }
    KEPortValues values(expected);
    const auto expectFewCopied = [&](std::uint64_t port) {
        const KEPortValues changed = values.withValue(port, portNumber(-1));
        std::size_t copied = 0;
        for (const auto& entry : values) {
            copied += &*changed.find(entry.first) == &entry ? 0 : 1;
        }
        EXPECT_LE(copied, 300u) << port;
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // 6,000 ports between two, one by one: several pages' worth.
        for (std::uint64_t port = kPlace + 1; port <= kPlace + 6'000; ++port) {
            values = values.withValue(port, portNumber(round));
            expected.insert_or_assign(port, portNumber(round));
        }
        expectFewCopied(kPlace + 3'001);
        expectFewCopied(kPlace + 6'001);
        // Then they and the ten before them leave, one by one.
        std::vector<std::uint64_t> leaving;
        for (std::uint64_t port = kPlace - 10 * kSpacing; port < kPlace; port += kSpacing) {
            leaving.push_back(port);
        }
        for (std::uint64_t port = kPlace; port <= kPlace + 6'000; ++port) {
            leaving.push_back(port);
        }
        for (const std::uint64_t port : leaving) {
            values = values.withoutValue(port);
            expected.erase(port);
        }
        expectFewCopied(kPlace - 10 * kSpacing);
        expectFewCopied(kPlace + kSpacing);
        ASSERT_NO_FATAL_FAILURE(expectSameEntries(values, expected));
    }
}

TEST(KEPortValues, AbsentPortsAreNotFound) {
    const KEPortValues none;
    const KEPortValues some(tenPorts(600));
    for (const std::uint64_t port : {0ull, 5ull, 15ull, 6005ull, 10'000'000ull}) {
        EXPECT_EQ(none.find(port), none.end()) << port;
        EXPECT_EQ(some.find(port), some.end()) << port;
        EXPECT_EQ(some.count(port), 0u) << port;
        EXPECT_THROW((void)some.at(port), std::out_of_range) << port;
    }
    EXPECT_EQ(some.at(6000)->floatValue(), 600.0);
    EXPECT_EQ(none.begin(), none.end());
    EXPECT_TRUE(none.empty());
}

// Equality: == asks for the very value objects (as std::map's does), isEqual for equal values; both hold
// for versions that share their storage or none of it.
TEST(KEPortValues, EqualityByObjectsAndByValues) {
    const KEValuesMap start = tenPorts(1000);
    const KEPortValues values(start);
    const KEPortValues rebuilt(start);
    KEValuesMap equalValues = start;
    equalValues[5000] = portNumber(500);
    const KEPortValues sameValues(equalValues);
    const struct {
        const char* name;
        KEPortValues other;
        bool sameObjects;
        bool equal;
    } rows[] = {
        {"itself", values, true, true},
        {"the same entries built anew", rebuilt, true, true},
        {"a value written back as it was", values.withValue(5000, start.at(5000)), true, true},
        {"an equal value of another object", values.withValue(5000, portNumber(500)), false, true},
        {"equal values built anew", sameValues, false, true},
        {"a changed value", values.withValue(5000, portNumber(1)), false, false},
        {"a changed value in a version built anew", sameValues.withValue(7000, portNumber(1)), false, false},
        {"a port more", values.withValue(5, portNumber(1)), false, false},
        {"a port less", values.withoutValue(10), false, false},
        {"a port replaced by another", values.withoutValue(5000).withValue(5001, start.at(5000)), false, false},
        {"the reset marker in place of a value", values.withValue(5000, nullptr), false, false},
        {"nothing", KEPortValues(), false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(values == row.other, row.sameObjects);
        EXPECT_EQ(row.other == values, row.sameObjects);
        EXPECT_EQ(KEPortValues::isEqual(values, row.other), row.equal);
        EXPECT_EQ(KEPortValues::isEqual(row.other, values), row.equal);
        EXPECT_EQ(KEValuesMapIsEqual(start, row.other.toMap()), row.equal);
    }
    EXPECT_TRUE(KEPortValues() == KEPortValues(KEValuesMap{}));
}

// A change copies the chunk it touches and no other: the versions share the rest.
// Versions a few changes apart are compared by what they do not share: a few chunks, within a small limit;
// unrelated storages give up at the limit.
TEST(KEPortValues, DifferencesOfVersionsReadOnlyWhatTheyDoNotShare) {
    const KEValuesMap start = tenPorts(20'000);
    const KEPortValues values(start);
    const KEValueRef changed = portNumber(-1);
    const KEValueRef reset; // a port may hold the null value
    const KEValuesMap two = tenPorts(2);
    const KEPortValues written = values.withChanges({{100'000, changed, false}, {150'000, nullptr, true}});
    const struct {
        const char* name;
        KEPortValues before;
        KEPortValues after;
        std::size_t limit;
        bool whole;
        std::vector<Difference> expected;
    } rows[] = {
        {"one storage", values, values, 0, true, {}},
        {"two changes, both ways",
         values,
         written,
         200,
         true,
         {{100'000, start.at(100'000).get(), changed.get()}, {150'000, start.at(150'000).get(), nullptr}}},
        {"and back",
         written,
         values,
         200,
         true,
         {{100'000, changed.get(), start.at(100'000).get()}, {150'000, nullptr, start.at(150'000).get()}}},
        {"a port added at either end, and one given the null value",
         values,
         values.withChanges({{5, changed, false}, {300'000, changed, false}, {10, reset, false}}),
         200,
         true,
         {{5, nullptr, changed.get()}, {10, start.at(10).get(), nullptr}, {300'000, nullptr, changed.get()}}},
        {"from nothing",
         KEPortValues(),
         KEPortValues(two),
         2,
         true,
         {{10, nullptr, two.at(10).get()}, {20, nullptr, two.at(20).get()}}},
        {"the same entries in another storage", values, KEPortValues(start), 200, false, {}},
        {"beyond the limit", values, written, 1, false, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Difference> found;
        const bool whole = KEPortValues::visitDifferences(
            row.before, row.after, row.limit,
            [&](std::uint64_t port, const KEValueRef* was, const KEValueRef* is) {
                found.push_back({port, was ? was->get() : nullptr, is ? is->get() : nullptr});
            });
        EXPECT_EQ(whole, row.whole);
        if (row.whole) {
            EXPECT_EQ(found, row.expected);
        }
    }
}

TEST(KEPortValues, AChangeSharesEveryUntouchedEntry) {
    const KEPortValues values(tenPorts(4000));
    const KEPortValues changed = values.withValue(20'000, portNumber(1));
    EXPECT_FALSE(changed.isSameStorage(values));
    std::size_t shared = 0;
    for (const auto& [port, value] : values) {
        const auto other = changed.find(port);
        shared += &*other == &*values.find(port) ? 1 : 0;
    }
    EXPECT_GE(shared, values.size() - 300) << "one chunk's entries copied at most";
    EXPECT_TRUE(values.withChanges({}).isSameStorage(values));
    EXPECT_TRUE(values.withoutValue(7).isSameStorage(values));
}

} // namespace
