#include "Engine/observable.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvo::engine {
namespace {

enum class Event { A, B };

class Subject : public Observable<Subject, Event> {};

TEST(Observable, CallsObserversOfTheEventInTheOrderAdded) {
    Subject subject;
    std::vector<int> calls;
    EXPECT_EQ(subject.addObserver(Event::A, [&](Subject*) { calls.push_back(0); }), 0);
    EXPECT_EQ(subject.addObserver(Event::B, [&](Subject*) { calls.push_back(1); }), 1);
    EXPECT_EQ(subject.addObserver(Event::A,
                                  [&](Subject* s) {
                                      EXPECT_EQ(s, &subject);
                                      calls.push_back(2);
                                  }),
              2);

    subject.notify(Event::A);
    EXPECT_EQ(calls, (std::vector<int>{0, 2}));
}

TEST(Observable, NotifyWithoutObserversDoesNothing) {
    Subject subject;
    subject.notify(Event::B);
}

TEST(Observable, RemovedObserverIsNotCalledAndHandlesAreNotReused) {
    Subject subject;
    int calls = 0;
    const ObserverHandle first = subject.addObserver(Event::A, [&](Subject*) { ++calls; });
    subject.removeObserver(first);
    subject.removeObserver(first); // twice, and an unknown handle, change nothing
    subject.removeObserver(42);
    subject.notify(Event::A);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(subject.addObserver(Event::A, [&](Subject*) { ++calls; }), first + 1);
    subject.notify(Event::A);
    EXPECT_EQ(calls, 1);
}

TEST(Observable, ObserversMayRemoveThemselvesOrOthersWhileNotified) {
    Subject subject;
    std::vector<int> calls;
    ObserverHandle second = -1;
    ObserverHandle first = -1;
    first = subject.addObserver(Event::A, [&](Subject* s) {
        calls.push_back(0);
        s->removeObserver(first);
        s->removeObserver(second);
    });
    second = subject.addObserver(Event::A, [&](Subject*) { calls.push_back(1); });
    subject.addObserver(Event::A, [&](Subject*) { calls.push_back(2); });

    subject.notify(Event::A);
    subject.notify(Event::A);
    EXPECT_EQ(calls, (std::vector<int>{0, 2, 2}));
}

TEST(Observable, ObserverAddedWhileNotifiedWaitsForTheNextNotification) {
    Subject subject;
    int added = 0;
    subject.addObserver(Event::A, [&](Subject* s) { s->addObserver(Event::A, [&](Subject*) { ++added; }); });
    subject.notify(Event::A);
    EXPECT_EQ(added, 0);
    subject.notify(Event::A);
    EXPECT_EQ(added, 1);
}

} // namespace
} // namespace kelvo::engine
