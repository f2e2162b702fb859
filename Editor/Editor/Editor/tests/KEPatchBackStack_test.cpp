#include "EditorSurface/KEPatchBackStack.h"

#include "Outcome/KELog.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class Recorder final : public KEPatchBackStackObserver {
  public:
    void patchBackStackItemsChanged(KEPatchBackStack&, const KEIdentifierList& items) override {
        calls.push_back(items);
    }
    std::vector<KEIdentifierList> calls;
};

KEPatchBackStack stackOf(const KEIdentifierList& items) {
    KEPatchBackStack stack;
    if (!items.empty()) {
        stack.resetWithRoot(items.front());
        for (std::size_t i = 1; i < items.size(); ++i) {
            stack.push(items[i]);
        }
    }
    return stack;
}

// One row per operation: the stack before, the operation, the stack after and how many notices it sent.
struct BackStackCase {
    const char* name;
    KEIdentifierList before;
    std::function<void(KEPatchBackStack&)> operation;
    KEIdentifierList after;
    std::size_t notices;
};

TEST(KEPatchBackStack, OperationsTable) {
    const BackStackCase cases[] = {
        {"push", {1}, [](auto& s) { s.push(5); }, {1, 5}, 1},
        {"reset", {1, 2, 3}, [](auto& s) { s.resetWithRoot(9); }, {9}, 1},
        {"pop", {1, 2, 3}, [](auto& s) { EXPECT_EQ(s.pop(), 2u); }, {1, 2}, 1},
        {"pop the root alone", {1}, [](auto& s) { EXPECT_EQ(s.pop(), 1u); }, {1}, 0},
        {"pop an empty stack", {}, [](auto& s) { EXPECT_EQ(s.pop(), 0u); }, {}, 0},
        {"pop to A", {1, 10, 20}, [](auto& s) { s.popToIdentifier(10); }, {1, 10}, 1},
        {"pop to the top", {1, 10, 20}, [](auto& s) { s.popToIdentifier(20); }, {1, 10, 20}, 1},
        {"pop to a stranger", {1, 10, 20}, [](auto& s) { s.popToIdentifier(99); }, {1}, 1},
        {"pop to on the root alone", {1}, [](auto& s) { s.popToIdentifier(1); }, {1}, 0},
    };
    for (const BackStackCase& c : cases) {
        SCOPED_TRACE(c.name);
        KEPatchBackStack stack = stackOf(c.before);
        Recorder recorder;
        stack.addObserver(&recorder);
        ASSERT_EQ(recorder.calls.size(), 1u); // the current list at registration
        EXPECT_EQ(recorder.calls.front(), c.before);
        c.operation(stack);
        EXPECT_EQ(stack.identifiers(), c.after);
        EXPECT_EQ(recorder.calls.size() - 1, c.notices);
        if (c.notices > 0) {
            EXPECT_EQ(recorder.calls.back(), c.after);
        }
        EXPECT_EQ(stack.canPop(), c.after.size() > 1);
    }
}

TEST(KEPatchBackStack, RemovedObserversHearNothingAndANullObserverIsRefused) {
    KEPatchBackStack stack = stackOf({1});
    Recorder kept;
    Recorder removed;
    stack.addObserver(&kept);
    stack.addObserver(&removed);
    stack.removeObserver(&removed);
    stack.removeObserver(&removed); // not registered: nothing
    stack.push(2);
    EXPECT_EQ(kept.calls.size(), 2u);
    EXPECT_EQ(removed.calls.size(), 1u);

    KELogCapture capture;
    stack.addObserver(nullptr);
    stack.push(3);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_NE(capture.lines().front().find("observer"), std::string::npos);
}

} // namespace
