// The bridge when memory runs out while the engine carries out a transaction. This file replaces the
// program's operator new (to give large allocations a budget), so it is the only one of its program that
// includes counting_allocations.h.

#include "EngineBridge/KEEngineBridge.h"

#include "EngineBridge/tests/KEEngineBridgeTestSupport.h"

#include "Outcome/KELog.h"

#include "Engine/tests/counting_allocations.h"
#include "Wire/editor_records.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kebridgetest;
namespace engine = kelvo::engine;
using Response = engine::WireEditorResponse;

TEST(KEEngineBridgeMemory, ARequestTheEngineHasNoMemoryForFailsWithTheReasonInsteadOfWaiting) {
    const KEEngineBridgeRef bridge = KEEngineBridge::create();
    ASSERT_TRUE(bridge);
    KELogCapture log;
    // A setting with a key of 15 MB: encoding the transaction takes buffers of 8 and 16 MB and handing it
    // to the engine a copy of 15 MB; the engine's decoding needs another 15 MB, more than the budget has
    // left.
    engine::WireEditorRequest request;
    request.type = engine::WireEditorRequestType::SetConfig;
    request.setConfig.key = std::string(std::size_t{15} << 20, 'k');
    request.setConfig.value = engine::Unstructured(1LL);
    Answer<Response> answer;
    bridge->beginTransaction();
    bridge->processRequest(request, [completion = answer.completion()](KEResult<Response> result) {
        completion(std::move(result));
    });
    drain(*bridge);
    {
        kelvo::engine::testing::ScopedLargeAllocationBudget budget(std::int64_t{48} << 20);
        bridge->commitTransaction();
        drain(*bridge);
        drain(*bridge);
    }
    // Failed at once, not by the request timeout ("The engine did not answer.").
    ASSERT_EQ(answer.calls(), 1);
    const KEResult<Response>& result = answer.get();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, KEEngineBridgeErrorRequestFailed);
    EXPECT_EQ(result.error().message, "The engine ran out of memory.");
    // The engine's decoding is what failed, in the delivery.
    EXPECT_EQ(log.count("Dropped an editor message: there was not enough memory to decode it"), 1u);
    EXPECT_EQ(log.count("The engine failed to carry out a transaction: there was not enough memory"), 1u);

    // The engine goes on answering.
    Answer<std::vector<KEPatchAndValuesModelRef>> builtins;
    bridge->requestBuiltinsWithCompletion(builtins.completion());
    EXPECT_TRUE(builtins.get().ok());
}

} // namespace
