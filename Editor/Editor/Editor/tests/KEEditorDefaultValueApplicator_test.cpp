#include "Editor/KEEditorDefaultValueApplicator.h"

#include "Editor/tests/KEEditorTestSupport.h"

#include "Model/KECombinerStack.h"
#include "Model/KEPortModel.h"
#include "Operations/KEInsertionModel.h"
#include "PatchLibrary/KEPatchLibrary.h"
#include "Outcome/KELog.h"

#include <gtest/gtest.h>

using namespace keeditortest;

namespace {

class ValueApplicatorTest : public EditorFixture {
  protected:
    // The first vector input of the empty document's layer.
    KEPortModelRef vectorInputOfLayer() const {
        for (const KEPortModelRef& port : editor_->root()->subpatches().front()->inputs()) {
            if (port->defaultValue() &&
                (port->defaultValue()->type() == KEValueType::Vec2 || port->defaultValue()->type() == KEValueType::Vec3 ||
                 port->defaultValue()->type() == KEValueType::Vec4)) {
                return port;
            }
        }
        return nullptr;
    }
};

TEST_F(ValueApplicatorTest, AValueOfAnOrdinaryInputIsStoredAndUndoRestoresThePreviousOne) {
    open("counter_toggle");
    KEEditorDefaultValueApplicator& applicator = editor_->valueApplicator();
    EXPECT_EQ(applicator.currentPatch(), editor_->currentPatch());
    EXPECT_EQ(applicator.portBindingsState(), editor_->bindingsState());
    const KEPatchModelRef count = subpatchNamed(editor_->root(), "#TEST_count");
    const std::uint64_t input = count->inputs().back()->identifier();
    const KEValueRef before = editor_->valueForPort(input);
    applicator.setValue(KEValue::valueWithFloat(4), input);
    EXPECT_TRUE(KEValue::isEqual(editor_->valueForPort(input), KEValue::valueWithFloat(4)));
    kelvo::dispatch::mainQueue().drain();
    editor_->undo();
    EXPECT_TRUE(KEValue::isEqual(editor_->valueForPort(input), before));
}

TEST_F(ValueApplicatorTest, AComponentOfAVectorNeverObservedStartsFromTheDefault) {
    open("");
    const KEPortModelRef port = vectorInputOfLayer();
    ASSERT_TRUE(port);
    editor_->setValue(nullptr, port->identifier());
    editor_->valueApplicator().setValue(12.5, 1, port->identifier());
    const KEValueRef stored = editor_->valueForPort(port->identifier());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type(), port->defaultValue()->type());
    EXPECT_EQ(stored->valueForComponentIndex(0), port->defaultValue()->valueForComponentIndex(0));
    EXPECT_EQ(stored->valueForComponentIndex(1), 12.5);
    // A component past the vector's end keeps the value as it is.
    KELogCapture log;
    editor_->valueApplicator().setValue(3.0, 7, port->identifier());
    EXPECT_TRUE(KEValue::isEqual(editor_->valueForPort(port->identifier()), stored));
}

TEST_F(ValueApplicatorTest, AnUnknownPortOnlyLogs) {
    open("counter_toggle");
    KELogCapture log;
    const KEPatchModelRef root = editor_->root();
    editor_->valueApplicator().setValue(KEValue::valueWithFloat(1), 0);
    editor_->valueApplicator().setValue(5.0, 0, 42);
    EXPECT_EQ(log.count("Failed to find port model for port 0 in current patch"), 1u);
    EXPECT_EQ(log.count("Failed to find port model for port 42 in current patch"), 1u);
    EXPECT_EQ(editor_->root(), root);
}

TEST_F(ValueApplicatorTest, AValueOfABoundLayerInputLandsOnTheBindingsBaseValue) {
    open("");
    const KEPatchModelRef layer = editor_->root()->subpatches().front();
    const KEPortModelRef opacity = layer->findInputPortWithTag(7);
    ASSERT_TRUE(opacity);
    const KEInsertionModelRef bound = editor_->currentPatchInsertionModel()->l_addLayerBindingForLayerPort(
        opacity, layer, KEPoint{0, 0}, editor_->valueForPort(opacity->identifier()), editor_->patchLibrary(), nullptr,
        1.0);
    ASSERT_TRUE(bound);
    editor_->insertInsertionModel(bound);
    const KEPortBindingModelRef binding =
        editor_->bindingsState()->bindingForLayerPort(opacity->identifier(), layer->identifier());
    ASSERT_TRUE(binding && binding->isBoundToEntirePort() && binding->entirePortCombinerStack());
    const KEPortModelRef base = binding->entirePortCombinerStack()->portToWriteValueForState(0);
    ASSERT_TRUE(base);
    ASSERT_NE(base->identifier(), opacity->identifier());

    const KEValueRef layerValue = editor_->valueForPort(opacity->identifier());
    editor_->setValue(KEValue::valueWithFloat(0.25), opacity->identifier());
    EXPECT_TRUE(KEValue::isEqual(editor_->valueForPort(base->identifier()), KEValue::valueWithFloat(0.25)));
    EXPECT_TRUE(KEValue::isEqual(editor_->valueForPort(opacity->identifier()), layerValue));
}

} // namespace
