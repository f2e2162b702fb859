#include "GraphCore/KEPortValuesManager.h"

#include "GraphCore/KEPortValueObserver.h"

#include "Model/KEValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace {

struct Told {
    std::uint64_t port;
    KEValueRef value;
};

class RecordingObserver final : public KEPortValueObserver {
  public:
    void setValue(const KEValueRef& value, std::uint64_t port) override {
        told.push_back({port, value});
        if (onTold) {
            onTold();
        }
    }

    std::vector<std::uint64_t> portsTold() const {
        std::vector<std::uint64_t> ports;
        for (const Told& entry : told) {
            ports.push_back(entry.port);
        }
        return ports;
    }

    std::vector<Told> told;
    std::function<void()> onTold;
};

class RecordingDelegate final : public KEPortValuesManagerDelegate {
  public:
    void portValuesManagerDidChangeObservers(KEPortValuesManager& manager) override {
        observedAtEachCall.push_back(manager.observedPorts());
    }
    std::vector<std::set<std::uint64_t>> observedAtEachCall;
};

KEValueRef number(double value) {
    return KEValue::valueWithFloat(value);
}

TEST(KEPortValuesManager, TellsObserversOfChangedAndRemovedValues) {
    struct Row {
        const char* name;
        KEValuesMap before;
        KEValuesMap after;
        std::vector<std::uint64_t> told; // ports 1, 2 and 3 are observed
        std::vector<bool> toldNull;
    };
    const KEValueRef shared = number(5);
    const Row rows[] = {
        {"nothing changes", {{1, number(1)}, {2, number(2)}}, {{1, number(1)}, {2, number(2)}}, {}, {}},
        {"equal values in new objects are no change", {{1, number(1)}}, {{1, number(1.0)}}, {}, {}},
        {"the same object is no change", {{1, shared}}, {{1, shared}}, {}, {}},
        {"a changed value", {{1, number(1)}, {2, number(2)}}, {{1, number(1)}, {2, number(3)}}, {2}, {false}},
        {"a value of another type", {{1, number(1)}}, {{1, KEValue::valueWithInteger(1)}}, {1}, {false}},
        {"a value that appears", {}, {{3, number(1)}}, {3}, {false}},
        {"a value that leaves is told as null",
         {{1, number(1)}, {2, number(2)}},
         {{2, number(2)}},
         {1},
         {true}},
        {"unobserved ports are not told", {{9, number(1)}}, {{9, number(2)}}, {}, {}},
        {"NaN never equals itself", {{1, number(std::nan(""))}}, {{1, number(std::nan(""))}}, {1}, {false}},
    };
    // Each row with the values copied into the manager and with them shared with it.
    for (const bool shared : {false, true}) {
        for (const Row& row : rows) {
            KEPortValuesManager manager;
            RecordingObserver observer;
            for (const std::uint64_t port : {1, 2, 3}) {
                manager.addObserver(observer, port);
            }
            const auto update = [&](const KEValuesMap& values) {
                return shared ? manager.shareWithPortValues(std::make_shared<const KEPortValues>(values))
                              : manager.updateWithPortValues(values);
            };
            EXPECT_FALSE(update(row.before)) << row.name;
            observer.told.clear();

            EXPECT_FALSE(update(row.after)) << row.name;
            EXPECT_EQ(observer.portsTold(), row.told) << row.name;
            for (std::size_t i = 0; i < observer.told.size() && i < row.toldNull.size(); ++i) {
                EXPECT_EQ(observer.told[i].value == nullptr, row.toldNull[i]) << row.name;
                if (observer.told[i].value) {
                    EXPECT_EQ(observer.told[i].value, row.after.at(observer.told[i].port)) << row.name;
                }
            }
            EXPECT_EQ(manager.portValues().size(), row.after.size()) << row.name;
        }
    }
}

// A large document's new values, made from the last ones (a few chunks differ) or built anew (nothing
// shared): either way exactly the observed ports whose values changed are told.
TEST(KEPortValuesManager, TellsTheChangesOfALargeDocumentHoweverItsValuesWereMade) {
    KEValuesMap start;
    for (std::uint64_t port = 1; port <= 5000; ++port) {
        start.emplace(port, number(static_cast<double>(port)));
    }
    const auto values = std::make_shared<const KEPortValues>(start);
    const KEValueRef changed = number(-1);
    const struct {
        const char* name;
        KEPortValuesRef after;
    } rows[] = {
        {"a new version", std::make_shared<const KEPortValues>(values->withChanges(
                              {{10, changed, false}, {2500, nullptr, true}, {4000, number(4000), false}}))},
        {"built anew", std::make_shared<const KEPortValues>([&] {
             KEValuesMap edited = start;
             edited[10] = changed;
             edited.erase(2500);
             edited[4000] = number(4000);
             return edited;
         }())},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KEPortValuesManager manager;
        RecordingObserver observer;
        // Port 4000 takes an equal value in a new object: no change.
        for (const std::uint64_t port : {10, 11, 2500, 4000}) {
            manager.addObserver(observer, port);
        }
        manager.shareWithPortValues(values);
        observer.told.clear();
        manager.shareWithPortValues(row.after);
        ASSERT_EQ(observer.portsTold(), (std::vector<std::uint64_t>{10, 2500}));
        EXPECT_EQ(observer.told[0].value, changed);
        EXPECT_EQ(observer.told[1].value, nullptr);
    }
}

TEST(KEPortValuesManager, AnswersWhetherAToldObserverWantsComponentUpdates) {
    struct Row {
        const char* name;
        bool quietWants;    // the observer of port 1
        bool changingWants; // the observer of port 2
        bool expected;      // only port 2 changes
    };
    const Row rows[] = {
        {"nobody wants updates", false, false, false},
        {"the observer told wants them", false, true, true},
        {"only an observer not told wants them", true, false, false},
    };
    for (const Row& row : rows) {
        KEPortValuesManager manager;
        RecordingObserver quiet;
        RecordingObserver changing;
        manager.addObserver(quiet, 1, row.quietWants);
        manager.addObserver(changing, 2, row.changingWants);
        (void)manager.updateWithPortValues({{1, number(1)}, {2, number(1)}});
        EXPECT_EQ(manager.updateWithPortValues({{1, number(1)}, {2, number(2)}}), row.expected) << row.name;
    }

    // Registering again only changes the flag.
    KEPortValuesManager manager;
    RecordingObserver observer;
    manager.addObserver(observer, 1, true);
    manager.addObserver(observer, 1);
    EXPECT_FALSE(manager.updateWithPortValues({{1, number(1)}}));
    EXPECT_EQ(observer.told.size(), 1u);
}

TEST(KEPortValuesManager, RetellsOrUpdatesTheValuesOfGivenPortsOnly) {
    // Ports 1 to 4 are observed and hold 10, 20, 30 and nothing; port 5 is not observed. Retelling tells
    // each given port with a value its value, changed or not, and keeps the value of a port the values
    // lack; updating tells only changes, and a port the values lack leaves.
    enum class Call { Retell, Update };
    struct Row {
        const char* name;
        Call call;
        std::vector<std::uint64_t> ports;
        KEValuesMap values;
        std::vector<std::pair<std::uint64_t, std::optional<double>>> told; // no value: told null
        std::map<std::uint64_t, double> stored;                            // afterwards
    };
    const std::map<std::uint64_t, double> unchanged{{1, 10}, {2, 20}, {3, 30}};
    const Row rows[] = {
        {"retold: an unchanged value", Call::Retell, {1}, {{1, number(10)}}, {{1, 10}}, unchanged},
        {"retold: a new value", Call::Retell, {2}, {{2, number(25)}}, {{2, 25}}, {{1, 10}, {2, 25}, {3, 30}}},
        {"retold: a port the values lack, with what it holds", Call::Retell, {3}, {}, {{3, 30}}, unchanged},
        {"retold: a port with no value at all tells nobody", Call::Retell, {4}, {}, {}, unchanged},
        {"retold: a port first given a value",
         Call::Retell,
         {4},
         {{4, number(40)}},
         {{4, 40}},
         {{1, 10}, {2, 20}, {3, 30}, {4, 40}}},
        {"retold: ports not given are neither stored nor told",
         Call::Retell,
         {1},
         {{1, number(10)}, {2, number(99)}, {5, number(50)}},
         {{1, 10}},
         unchanged},
        {"retold: an unobserved port is stored but tells nobody",
         Call::Retell,
         {5},
         {{5, number(50)}},
         {},
         {{1, 10}, {2, 20}, {3, 30}, {5, 50}}},
        {"updated: an equal value is no change", Call::Update, {1}, {{1, number(10)}}, {}, unchanged},
        {"updated: a changed value",
         Call::Update,
         {2},
         {{2, number(25)}},
         {{2, 25}},
         {{1, 10}, {2, 25}, {3, 30}}},
        {"updated: a port the values lack leaves, told null",
         Call::Update,
         {3},
         {},
         {{3, std::nullopt}},
         {{1, 10}, {2, 20}}},
        {"updated: a port with no value before or after", Call::Update, {4}, {}, {}, unchanged},
        {"updated: ports not given are neither stored nor told",
         Call::Update,
         {1},
         {{1, number(11)}, {2, number(99)}, {5, number(50)}},
         {{1, 11}},
         {{1, 11}, {2, 20}, {3, 30}}},
        {"updated: ports not given keep their values though the values lack them",
         Call::Update,
         {2},
         {{2, number(20)}},
         {},
         unchanged},
        {"updated: an unobserved port is stored but tells nobody",
         Call::Update,
         {5},
         {{5, number(50)}},
         {},
         {{1, 10}, {2, 20}, {3, 30}, {5, 50}}},
    };
    for (const Row& row : rows) {
        KEPortValuesManager manager;
        RecordingObserver observer;
        for (const std::uint64_t port : {1, 2, 3, 4}) {
            manager.addObserver(observer, port);
        }
        // Shared with the manager: what it changes it changes in a copy of its own.
        const auto given = std::make_shared<const KEPortValues>(
            KEValuesMap{{1, number(10)}, {2, number(20)}, {3, number(30)}});
        (void)manager.shareWithPortValues(given);
        observer.told.clear();

        const KEPortValues values(row.values);
        const bool wants = row.call == Call::Retell ? manager.retellPortValues(row.ports, values)
                                                    : manager.updatePortValues(row.ports, values);
        EXPECT_FALSE(wants) << row.name;
        std::vector<std::pair<std::uint64_t, std::optional<double>>> told;
        for (const Told& entry : observer.told) {
            told.emplace_back(entry.port,
                              entry.value ? std::optional(entry.value->floatValue()) : std::nullopt);
        }
        EXPECT_EQ(told, row.told) << row.name;
        std::map<std::uint64_t, double> stored;
        for (const auto& [port, value] : manager.portValues()) {
            stored[port] = value->floatValue();
        }
        EXPECT_EQ(stored, row.stored) << row.name;
        std::map<std::uint64_t, double> left;
        for (const auto& [port, value] : *given) {
            left[port] = value->floatValue();
        }
        EXPECT_EQ(left, unchanged) << row.name;
    }

    // A told observer that asked for component updates makes the answer true.
    KEPortValuesManager manager;
    RecordingObserver wanting;
    manager.addObserver(wanting, 1, true);
    (void)manager.updateWithPortValues({{1, number(10)}});
    EXPECT_TRUE(manager.retellPortValues({1}, KEPortValues()));
    EXPECT_FALSE(manager.retellPortValues({2}, KEPortValues(KEValuesMap{{2, number(1)}})));
    EXPECT_FALSE(manager.updatePortValues({1}, KEPortValues(KEValuesMap{{1, number(10)}})));
    EXPECT_TRUE(manager.updatePortValues({1}, KEPortValues(KEValuesMap{{1, number(12)}})));
}

TEST(KEPortValuesManager, PortsStayObservedWhileAnyObserverWatchesThem) {
    KEPortValuesManager manager;
    RecordingDelegate delegate;
    manager.setDelegate(&delegate);
    RecordingObserver a;
    RecordingObserver b;

    manager.addObserver(a, 1);
    manager.addObserver(a, 2);
    manager.addObserver(b, 2);
    manager.addObserver(b, 2); // no change: no call
    manager.removeObserver(a);
    manager.removeObserver(a); // nothing left to remove: no call
    manager.removeObserver(b, 3);
    manager.removeObserver(b, 2);

    // The delegate hears after each change, and sees the ports as they then are.
    const std::vector<std::set<std::uint64_t>> expected = {{1}, {1, 2}, {1, 2}, {2}, {}};
    EXPECT_EQ(delegate.observedAtEachCall, expected);
    EXPECT_TRUE(manager.observedPorts().empty());
}

TEST(KEPortValuesManager, AnObserverRemovedPortByPortAndAddedAgainIsRemovedWhole) {
    KEPortValuesManager manager;
    RecordingObserver a;
    RecordingObserver b;
    manager.addObserver(a, 1);
    manager.addObserver(a, 2);
    manager.addObserver(b, 2);
    manager.removeObserver(a, 1);
    manager.removeObserver(a, 2);
    manager.addObserver(a, 3);
    manager.addObserver(a, 1);
    manager.addObserver(a, 1); // once only
    EXPECT_EQ(manager.observedPorts(), (std::set<std::uint64_t>{1, 2, 3}));

    (void)manager.updateWithPortValues({{1, number(1)}, {2, number(2)}, {3, number(3)}});
    EXPECT_EQ(a.portsTold(), (std::vector<std::uint64_t>{1, 3}));
    EXPECT_EQ(b.portsTold(), std::vector<std::uint64_t>{2});

    // Removing the observer takes every port it was added for since, and leaves the others' alone.
    manager.removeObserver(a);
    EXPECT_EQ(manager.observedPorts(), std::set<std::uint64_t>{2});
    a.told.clear();
    b.told.clear();
    (void)manager.updateWithPortValues({{1, number(10)}, {2, number(20)}, {3, number(30)}});
    EXPECT_TRUE(a.told.empty());
    EXPECT_EQ(b.portsTold(), std::vector<std::uint64_t>{2});
}

TEST(KEPortValuesManager, DestroyedObserversAreNeverCalled) {
    KEPortValuesManager manager;
    RecordingDelegate delegate;
    manager.setDelegate(&delegate);
    auto gone = std::make_unique<RecordingObserver>();
    manager.addObserver(*gone, 1);
    manager.addObserver(*gone, 2);
    gone.reset();
    EXPECT_TRUE(manager.observedPorts().empty());
    EXPECT_EQ(delegate.observedAtEachCall.back(), std::set<std::uint64_t>{});
    EXPECT_FALSE(manager.updateWithPortValues({{1, number(1)}, {2, number(2)}}));
}

TEST(KEPortValuesManager, ObserversRemovedWhileValuesAreToldAreSkipped) {
    // The first observer told destroys the second and unregisters the third; only the fourth is still told.
    KEPortValuesManager manager;
    RecordingObserver first;
    auto second = std::make_unique<RecordingObserver>();
    RecordingObserver third;
    RecordingObserver fourth;
    manager.addObserver(first, 1);
    manager.addObserver(*second, 1, true);
    manager.addObserver(third, 1, true);
    manager.addObserver(fourth, 2);
    first.onTold = [&] {
        second.reset();
        manager.removeObserver(third);
    };
    EXPECT_FALSE(manager.updateWithPortValues({{1, number(1)}, {2, number(2)}}));
    EXPECT_EQ(first.portsTold(), std::vector<std::uint64_t>{1});
    EXPECT_TRUE(third.told.empty());
    EXPECT_EQ(fourth.portsTold(), std::vector<std::uint64_t>{2});
}

TEST(KEPortValuesManager, ObserversOutliveTheirManager) {
    RecordingObserver observer;
    {
        KEPortValuesManager first;
        KEPortValuesManager second;
        first.addObserver(observer, 1);
        second.addObserver(observer, 1);
    }
    // The observer's destructor at the end of the test must not reach either manager.
    KEPortValuesManager third;
    third.addObserver(observer, 4);
    (void)third.updateWithPortValues({{4, number(4)}});
    EXPECT_EQ(observer.portsTold(), std::vector<std::uint64_t>{4});
}

} // namespace
