// The bridge's requests over a real engine: patches, values, settings, builtins, library patches,
// serialization and loading.

#include "EngineBridge/KEEngineBridge.h"

#include "EngineBridge/tests/KEEngineBridgeTestSupport.h"
#include "Model/KEPatchModel.h"
#include "Model/tests/KEModelTestSupport.h"

#include "Base/unstructured.h"
#include "Outcome/KELog.h"

#include "tree_paths.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

namespace {

using namespace kebridgetest;
using namespace kemodeltest;
using namespace std::chrono_literals;

class TestDevice final : public KEDeviceDescription {
  public:
    TestDevice(std::string key, nlohmann::json serialized)
        : key_(std::move(key)), serialized_(std::move(serialized)) {}
    std::string key() const override { return key_; }
    nlohmann::json serialized() const override { return serialized_; }

  private:
    std::string key_;
    nlohmann::json serialized_;
};

std::vector<KEPatchAndValuesModelRef> builtins(KEEngineBridge& bridge) {
    Answer<std::vector<KEPatchAndValuesModelRef>> answer;
    answer.expectOn(bridge.callbackQueue());
    bridge.requestBuiltinsWithCompletion(answer.completion());
    EXPECT_TRUE(answer.get().ok());
    EXPECT_TRUE(answer.ranOnExpectedQueue());
    return answer.get().value();
}

// The engine's prototype patch of `prototype`, with fresh identifiers.
KEPatchModelRef builtinPatch(KEEngineBridge& bridge, std::string_view prototype) {
    for (const KEPatchAndValuesModelRef& model : builtins(bridge)) {
        if (model->patch()->prototype() == prototype) {
            return model->patch();
        }
    }
    ADD_FAILURE() << "no builtin " << prototype;
    return nullptr;
}

// Sends a root holding the engine's `prototype` patch, and gives that patch.
KEPatchModelRef sendRootWith(KEEngineBridge& bridge, std::string_view prototype) {
    KEPatchModelRef patch = builtinPatch(bridge, prototype);
    if (patch) {
        bridge.updatePatch(*makePatch({.identifier = 1, .name = "root", .subpatches = {patch}}), false);
    }
    return patch;
}

std::uint64_t portNamed(const KEPortList& ports, std::string_view name) {
    for (const KEPortModelRef& port : ports) {
        if (port->name() == name) {
            return port->identifier();
        }
    }
    ADD_FAILURE() << "no port " << name;
    return 0;
}

// The values of the next frame's observation of `ports`.
KEValuesMap observe(KEEngineBridge& bridge, TestRenderer& renderer, const KEIdentifierSet& ports) {
    Answer<KEExecutionObservation> answer;
    bridge.observeExecution(ports, 0, {}, answer.completion());
    renderer.step();
    EXPECT_TRUE(answer.get().ok());
    return answer.get().ok() ? answer.get().value().portValues : KEValuesMap{};
}

double floatOf(const KEValuesMap& values, std::uint64_t port) {
    const auto found = values.find(port);
    return found != values.end() && found->second ? found->second->floatValue() : -1.0;
}

std::string exampleGraph(const std::string& name) {
    std::ifstream file(kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / name / "graph", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string graphWithRoot(const std::string& version, const std::string& compatibility,
                          const std::string& root) {
    return "_version: " + version + "\n_compatibilityVersion: " + compatibility + "\nroot:\n  patch:\n" +
           root;
}

TEST(KEEngineBridgeRequests, ValuesSetInOneTransactionWithThePatchAreObserved) {
    const KEEngineBridgeRef bridge = KEEngineBridge::create();
    ASSERT_TRUE(bridge);
    TestRenderer renderer(*bridge);
    const KEPatchModelRef add = builtinPatch(*bridge, "builtin.math.add");
    ASSERT_TRUE(add);
    ASSERT_GE(add->inputs().size(), 2u);
    const std::uint64_t first = add->inputs()[0]->identifier();
    const std::uint64_t second = add->inputs()[1]->identifier();
    const std::uint64_t sum = add->outputs().at(0)->identifier();

    bridge->beginTransaction();
    bridge->updatePatch(*makePatch({.identifier = 1, .name = "root", .subpatches = {add}}), false);
    bridge->setValuesForPorts({{first, KEValue::valueWithFloat(3)},
                               {second, KEValue::valueWithFloat(4)},
                               {sum, nullptr}}); // a reset marker is no value to send
    bridge->commitTransaction();
    EXPECT_EQ(floatOf(observe(*bridge, renderer, {sum}), sum), 7.0);

    bridge->setValue(KEValue::valueWithFloat(10), first);
    EXPECT_EQ(floatOf(observe(*bridge, renderer, {sum}), sum), 14.0);

    // No value clears the stored one: the input falls back to its default, 0.
    bridge->setValue(nullptr, first);
    EXPECT_EQ(floatOf(observe(*bridge, renderer, {sum}), sum), 4.0);
}

TEST(KEEngineBridgeRequests, AnUpdateCanKeepTheValuesOfDeletedConnections) {
    for (const bool copy : {true, false}) {
        const KEEngineBridgeRef bridge = KEEngineBridge::create();
        ASSERT_TRUE(bridge);
        TestRenderer renderer(*bridge);
        const KEPatchModelRef source = builtinPatch(*bridge, "builtin.math.add");
        const KEPatchModelRef target = source->copyByChangingAllIdentifiersRecursively();
        const std::uint64_t input = target->inputs()[0]->identifier();
        const std::uint64_t sum = target->outputs()[0]->identifier();
        const auto root = [&](KEConnectionList connections) {
            return makePatch({.identifier = 1,
                              .name = "root",
                              .subpatches = {source, target},
                              .connections = connections});
        };
        bridge->updatePatch(*root({connect(source->outputs()[0]->identifier(), source->identifier(), input,
                                           target->identifier())}),
                            false);
        bridge->setValuesForPorts({{source->inputs()[0]->identifier(), KEValue::valueWithFloat(5)},
                                   {source->inputs()[1]->identifier(), KEValue::valueWithFloat(1)}});
        EXPECT_EQ(floatOf(observe(*bridge, renderer, {sum}), sum), 6.0);

        bridge->updatePatch(*root({}), copy);
        EXPECT_EQ(floatOf(observe(*bridge, renderer, {sum}), sum), copy ? 6.0 : 0.0) << copy;
    }
}

TEST(KEEngineBridgeRequests, APatchSentComesBackAsItWent) {
    const KEEngineBridgeRef bridge = KEEngineBridge::create();
    ASSERT_TRUE(bridge);
    const KEPatchModelRef add = builtinPatch(*bridge, "builtin.math.add");
    const KEPatchModelRef fill = builtinPatch(*bridge, "builtin.layer.fill");
    ASSERT_TRUE(add && fill);
    const KEPatchModelRef root = makePatch(
        {.identifier = 1,
         .name = "Document",
         .subpatches = {add, fill},
         .layerHierarchy = layer(0, {layer(fill->identifier())}),
         .editorData = KEPatchEditorData::initWithDictionaryRepresentation(kelvo::engine::Unstructured())});
    bridge->updatePatch(*root, false);
    const std::uint64_t port = add->inputs()[0]->identifier();
    bridge->setValue(KEValue::valueWithFloat(2.5), port);

    Answer<KECopiedPatches> copy;
    bridge->requestSerializedPatchesForCopy({add->identifier()}, copy.completion());
    ASSERT_TRUE(copy.get().ok());
    const KEPatchModelRef copied = copy.get().value().model->patch();
    ASSERT_EQ(copied->subpatches().size(), 1u);
    EXPECT_TRUE(copied->subpatches()[0]->isEqualToPatch(*add));
    EXPECT_EQ(floatOf(copy.get().value().model->values(), port), 2.5);

    // Saved, and read by a second engine.
    Answer<KESerializedMembers> saved;
    bridge->requestSerializedRepresentationWithCompletion(saved.completion());
    ASSERT_TRUE(saved.get().ok());
    const KESerializedMembers& members = saved.get().value();
    ASSERT_TRUE(members.contains("graph"));
    EXPECT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(members.at("graph")));

    const KEEngineBridgeRef reader = KEEngineBridge::create();
    ASSERT_TRUE(reader);
    Answer<KELoadedComposition> loaded;
    reader->loadFromSerializedRepresentation(members, "com.orvanta.kelvo.composition", loaded.completion());
    ASSERT_TRUE(loaded.get().ok());
    EXPECT_TRUE(loaded.get().value().patch->isEqualToPatch(*root))
        << loaded.get().value().patch->debugDescription() << "\n"
        << root->debugDescription();
    EXPECT_EQ(floatOf(loaded.get().value().values, port), 2.5);
    EXPECT_TRUE(loaded.get().value().resources.empty());
    EXPECT_FALSE(loaded.get().value().device);
}

TEST(KEEngineBridgeRequests, SerializingAnUnknownPatchGivesNoMembers) {
    const KEEngineBridgeRef bridge = KEEngineBridge::create();
    ASSERT_TRUE(bridge);
    ASSERT_TRUE(sendRootWith(*bridge, "builtin.math.add"));
    Answer<KESerializedMembers> unknown;
    bridge->requestSerializedPatchForLibrary(424242, false, unknown.completion());
    ASSERT_TRUE(unknown.get().ok());
    EXPECT_TRUE(unknown.get().value().empty());
}

TEST(KEEngineBridgeRequests, BuiltinsComeWithFreshIdentifiersEveryTime) {
    const KEEngineBridgeRef bridge = KEEngineBridge::create();
    ASSERT_TRUE(bridge);
    const std::vector<KEPatchAndValuesModelRef> first = builtins(*bridge);
    const std::vector<KEPatchAndValuesModelRef> second = builtins(*bridge);
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(first.size(), second.size());
    std::set<std::uint64_t> identifiers;
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i]->patch()->prototype(), second[i]->patch()->prototype());
        EXPECT_TRUE(first[i]->values().empty());
        identifiers.insert(first[i]->patch()->identifier());
        identifiers.insert(second[i]->patch()->identifier());
    }
    EXPECT_EQ(identifiers.size(), 2 * first.size());
}

TEST(KEEngineBridgeRequests, LibraryPatchesRegisterOrReportTheEnginesError) {
    const KEEngineBridgeRef bridge = KEEngineBridge::create();
    ASSERT_TRUE(bridge);
    const std::string root = "    id: 5\n    name: Library\n    builtin: 0\n";
    const struct {
        const char* name;
        std::string graph;
        std::int64_t code;
    } rows[] = {
        {"readable", graphWithRoot("112", "111", root), 0},
        {"too old", graphWithRoot("103", "103", root), 101},
        {"too new", graphWithRoot("120", "113", root), 102},
        {"no YAML", "root: [unclosed", 201},
        {"no version", "root:\n  patch:\n" + root, 201},
    };
    for (const auto& row : rows) {
        Answer<KEPatchAndValuesModelRef> answer;
        answer.expectOn(bridge->callbackQueue());
        bridge->registerLibaryPatch(documentWithGraph(row.graph), "library.patch", answer.completion());
        const KEResult<KEPatchAndValuesModelRef>& result = answer.get();
        EXPECT_TRUE(answer.ranOnExpectedQueue()) << row.name;
        if (row.code == 0) {
            ASSERT_TRUE(result.ok()) << row.name << ": " << result.error().recoverySuggestion;
            EXPECT_EQ(result.value()->patch()->identifier(), 5u);
            EXPECT_EQ(result.value()->patch()->name(), "Library");
            continue;
        }
        ASSERT_FALSE(result.ok()) << row.name;
        EXPECT_EQ(result.error().domain, engineErrorDomain) << row.name;
        EXPECT_EQ(result.error().code, row.code) << row.name;
        EXPECT_EQ(result.error().message, "Could not open document") << row.name;
        EXPECT_FALSE(result.error().recoverySuggestion.empty()) << row.name;
    }
}

TEST(KEEngineBridgeRequests, LoadingFindsTheSelectedDeviceAmongTheKnownOnes) {
    const auto phone = std::make_shared<TestDevice>("iPhone6", nlohmann::json::object());
    const auto other = std::make_shared<TestDevice>("MotoG", nlohmann::json::object());
    KEEngineBridgeOptions options;
    options.devices = [phone, other] { return std::vector<KEDeviceDescriptionRef>{other, phone}; };

    const struct {
        const char* device;
        KEDeviceDescriptionRef expected;
    } rows[] = {{"iPhone6", phone}, {"Watch", nullptr}, {"", nullptr}};
    for (const auto& row : rows) {
        const KEEngineBridgeRef bridge = KEEngineBridge::create(options);
        ASSERT_TRUE(bridge);
        const std::string graph = graphWithRoot(
            "112", "111",
            std::string(
                "    id: 1\n    name: Document\n    builtin: 0\n    editorData:\n      selectedDevice: \"") +
                row.device + "\"\n");
        Answer<KELoadedComposition> answer;
        bridge->loadFromSerializedRepresentation(documentWithGraph(graph), "com.orvanta.kelvo.composition",
                                                 answer.completion());
        ASSERT_TRUE(answer.get().ok()) << row.device << ": " << answer.get().error().recoverySuggestion;
        EXPECT_EQ(answer.get().value().device, row.expected) << row.device;
        EXPECT_EQ(answer.get().value().patch->identifier(), 1u);
    }

    const KEEngineBridgeRef bridge = KEEngineBridge::create(options);
    Answer<KELoadedComposition> unreadable;
    bridge->loadFromSerializedRepresentation(documentWithGraph("_version: x"),
                                             "com.orvanta.kelvo.composition", unreadable.completion());
    ASSERT_FALSE(unreadable.get().ok());
    EXPECT_EQ(unreadable.get().error().code, 201);
    EXPECT_EQ(unreadable.get().error().message, "Could not open document");
}

TEST(KEEngineBridgeRequests, TheDeviceSettingReachesTheDeviceInfoPatch) {
    const KEEngineBridgeRef bridge = KEEngineBridge::create();
    ASSERT_TRUE(bridge);
    TestRenderer renderer(*bridge);
    const KEPatchModelRef info = sendRootWith(*bridge, "builtin.deviceInfo");
    ASSERT_TRUE(info);
    bridge->setDeviceInfo(TestDevice("iPad7", {{"key", "iPad7"},
                                               {"displayName", "Tablet"},
                                               {"screenSize", {768, 1024}},
                                               {"screenScale", 2},
                                               {"mouseInput", true}}));
    renderer.step();
    const std::uint64_t size = portNamed(info->outputs(), "Screen Size");
    const std::uint64_t scale = portNamed(info->outputs(), "Screen Scale");
    const std::uint64_t mouse = portNamed(info->outputs(), "Uses a Mouse");
    const std::uint64_t tablet = portNamed(info->outputs(), "Is iPad");
    const KEValuesMap values = observe(*bridge, renderer, {size, scale, mouse, tablet});
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values.at(size)->floatVec2Value().x, 768.0);
    EXPECT_EQ(values.at(size)->floatVec2Value().y, 1024.0);
    EXPECT_EQ(values.at(scale)->floatValue(), 2.0);
    EXPECT_TRUE(values.at(mouse)->boolValue()) << "a boolean travels as the integer 1";
    EXPECT_TRUE(values.at(tablet)->boolValue());
}

TEST(KEEngineBridgeRequests, PausingStopsFramesAndRestartingStartsTheEvaluationAgain) {
    const KEEngineBridgeRef bridge = KEEngineBridge::create();
    ASSERT_TRUE(bridge);
    TestRenderer renderer(*bridge);
    Answer<KELoadedComposition> loaded;
    bridge->loadFromSerializedRepresentation(documentWithGraph(exampleGraph("counter_toggle")),
                                             "com.orvanta.kelvo.composition", loaded.completion());
    ASSERT_TRUE(loaded.get().ok());
    const std::uint64_t count = 29;
    for (int frame = 0; frame < 5; ++frame) {
        renderer.step();
    }
    EXPECT_EQ(floatOf(observe(*bridge, renderer, {count}), count), 3.0);

    bridge->setPaused(true);
    Answer<KEExecutionObservation> paused;
    bridge->observeExecution({count}, 0, {}, paused.completion());
    renderer.step();
    EXPECT_FALSE(paused.arrives(300ms)) << "a paused engine steps no frame";
    bridge->setPaused(false);
    renderer.step();
    ASSERT_TRUE(paused.get().ok());
    EXPECT_EQ(floatOf(paused.get().value().portValues, count), 4.0);

    bridge->restartEngine();
    EXPECT_EQ(floatOf(observe(*bridge, renderer, {count}), count), 1.0);
}

TEST(KEEngineBridgeRequests, OverridesApplyToTheirUniverseOnly) {
    const KEEngineBridgeRef bridge = KEEngineBridge::create();
    ASSERT_TRUE(bridge);
    TestRenderer renderer(*bridge);
    const KEPatchModelRef add = sendRootWith(*bridge, "builtin.math.add");
    ASSERT_TRUE(add);
    const std::uint64_t first = add->inputs()[0]->identifier();
    const std::uint64_t sum = add->outputs()[0]->identifier();
    bridge->setValue(KEValue::valueWithFloat(1), first);
    bridge->createUniverse(9);
    bridge->setValueOverridesForPorts({{first, KEValue::valueWithFloat(50)}}, 9);
    // The observed default universe keeps the stored value.
    EXPECT_EQ(floatOf(observe(*bridge, renderer, {sum}), sum), 1.0);
}

TEST(KEEngineBridgeRequests, ImageFormatsOfTypeIdentifiers) {
    const struct {
        std::string_view type;
        std::uint8_t format;
    } rows[] = {{KEJPEGTypeIdentifier, 2}, {KEPNGTypeIdentifier, 3}, {"public.tiff", 0}, {"", 0}};
    for (const auto& row : rows) {
        EXPECT_EQ(KEEngineBridge::imageFormatForType(row.type), row.format) << row.type;
    }
}

// The engine answers a failed update, copy or restart as not carried out, and the caller hears it.
TEST(KEEngineBridgeRequests, FailedRequestsWithoutAStatusReachTheirCompletionsAsErrors) {
    const KEEngineBridgeRef bridge = KEEngineBridge::create();
    ASSERT_TRUE(bridge);
    KELogCapture log;
    const KEPatchModelRef add = builtinPatch(*bridge, "builtin.math.add");
    ASSERT_TRUE(add);
    Answer<void> first;
    bridge->updatePatch(*makePatch({.identifier = 1, .name = "root", .subpatches = {add}}), false,
                        first.completion());
    EXPECT_TRUE(first.get().ok());

    // Another root than the current one is refused.
    Answer<void> other;
    bridge->updatePatch(*makePatch({.identifier = 2, .name = "other"}), false, other.completion());
    ASSERT_FALSE(other.get().ok());
    EXPECT_EQ(other.get().error().domain, engineErrorDomain);
    EXPECT_EQ(other.get().error().code, KEEngineBridgeErrorRequestFailed);

    // Patches that are not in the composition cannot be copied.
    Answer<KECopiedPatches> copy;
    bridge->requestSerializedPatchesForCopy({987654321}, copy.completion());
    ASSERT_FALSE(copy.get().ok());
    EXPECT_EQ(copy.get().error().code, KEEngineBridgeErrorRequestFailed);

    Answer<void> restarted;
    bridge->restartEngine(restarted.completion());
    EXPECT_TRUE(restarted.get().ok());

    // Both failures were logged with the engine's own line and the bridge's.
    EXPECT_EQ(log.count("Could not update patch: the new root 2 is not the current root 1"), 1u);
    EXPECT_EQ(log.count("Could not serialize patches with ids"), 1u);
    EXPECT_EQ(log.count(" as not carried out."), 2u);
}

} // namespace
