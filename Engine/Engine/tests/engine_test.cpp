#include "Engine/engine.h"

#include "Engine/bridge/editor_bridge_impl.h"
#include "Engine/builtin_registration.h"
#include "Engine/composition.h"
#include "Engine/engine_config.h"
#include "Engine/evaluator/builtin_registry.h"
#include "Engine/evaluator/evaluator.h"
#include "Engine/id_generator.h"
#include "Engine/renderer/renderer_bridge.h"
#include "Engine/resource/resource_manager_impl.h"
#include "Engine/universe.h"
#include "editor_link.h"

#include "Wire/message_channel.h"
#include "Wire/renderer_records.h"
#include "Wire/wire_wire.h"
#include "test_doubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::CountingIds;

using testing::EditorLink;

// ---- Id generator

TEST(UuidIdGenerator, TakesTheFirstEightBytesLeastSignificantFirst) {
    const std::array<std::uint8_t, 16> uuid = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                               0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_EQ(UuidIdGenerator::idFromUuidBytes(uuid), 0x7766554433221100u);
    std::array<std::uint8_t, 16> otherTail = uuid;
    std::fill(otherTail.begin() + 8, otherTail.end(), 0);
    EXPECT_EQ(UuidIdGenerator::idFromUuidBytes(otherTail), 0x7766554433221100u);
}

TEST(UuidIdGenerator, GivesDifferentIds) {
    UuidIdGenerator generator;
    std::set<std::uint64_t> ids;
    for (int i = 0; i < 100; ++i) {
        ids.insert(generator.generateId());
    }
    EXPECT_EQ(ids.size(), 100u);
}

// ---- Builtin registration

class RecordsKind final : public PatchPrototype {
  public:
    explicit RecordsKind(std::vector<Patch> records) : records_(std::move(records)) {}
    void evaluate(State&) override {}
    std::vector<Patch> prototypePatches() override { return records_; }

  private:
    std::vector<Patch> records_;
};

Patch record(const std::string& name, const std::string& prototype = "") {
    Patch patch;
    patch.name = name;
    patch.prototype = prototype;
    return patch;
}

TEST(BuiltinRegistration, RegistersTheObjectAndItsRecordsWithFreshIds) {
    BuiltinRegistry registry;
    CountingIds ids{1000};
    auto kind = std::make_unique<RecordsKind>(std::vector<Patch>{record("a"), record("b", "custom.b")});
    PatchPrototype* object = kind.get();
    registerBuiltinKind(registry, ids, BuiltinMathAdd, std::move(kind));

    EXPECT_EQ(registry.builtin(BuiltinMathAdd), object);
    const std::vector<Patch>& records = registry.prototypePatches();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "a");
    EXPECT_EQ(records[0].identifier, 1001u);
    EXPECT_EQ(records[0].builtin, BuiltinMathAdd);
    EXPECT_EQ(records[0].prototype, temporaryUpgradeBuiltinToPrototype(BuiltinMathAdd));
    EXPECT_EQ(records[1].identifier, 1002u);
    EXPECT_EQ(records[1].prototype, "custom.b");
}

TEST(BuiltinRegistration, GroupWordsFollowTheAliases) {
    EXPECT_EQ(mathAliases({"Add", "Plus"}), (std::vector<std::string>{"Add", "Plus", "Math"}));
    EXPECT_EQ(conditionalAliases({"="}), (std::vector<std::string>{"=", "Conditional"}));
    EXPECT_EQ(logicAliases({}), (std::vector<std::string>{"Logic"}));
}

TEST(BuiltinRegistration, RegistersKindsInLibraryOrder) {
    BuiltinRegistry registry;
    CountingIds ids{1000};
    registerBuiltinKinds(registry, ids);

    const std::span<const Builtin> order = builtinRegistrationOrder();
    // Every object is registered under an id of the order.
    for (const auto& [builtin, object] : registry.builtins()) {
        EXPECT_NE(std::find(order.begin(), order.end(), builtin), order.end()) << builtin;
        EXPECT_NE(object, nullptr);
    }
    // Records come kind by kind in that order, each with an id of its own.
    std::size_t position = 0;
    std::set<std::uint64_t> recordIds;
    for (const Patch& patch : registry.prototypePatches()) {
        while (position < order.size() && order[position] != patch.builtin) {
            ++position;
        }
        ASSERT_LT(position, order.size()) << "record of builtin " << patch.builtin << " out of order";
        EXPECT_TRUE(recordIds.insert(patch.identifier).second);
    }
}

// ---- Universes

struct Parts {
    EngineConfig config;
    CountingIds ids{1000};
    Composition composition{std::make_unique<ResourceManager>(&config)};
    BuiltinRegistry registry;
};

std::optional<Value> single(Universe& universe, std::uint64_t portId) {
    const ObservedValues observed = universe.evaluator()->executionState().getObservedValues({portId}, {}, 0);
    const auto found = observed.values.find(portId);
    return found == observed.values.end() ? std::nullopt : std::optional<Value>(found->second);
}

TEST(UniverseCoordinator, StartsWithTheDefaultUniverseOnly) {
    Parts parts;
    UniverseCoordinator coordinator(&parts.registry, &parts.composition, &parts.config, &parts.ids);
    ASSERT_EQ(coordinator.universes().size(), 1u);
    Universe* universe = coordinator.defaultUniverse();
    EXPECT_EQ(coordinator.universeForID(UniverseCoordinator::DefaultUniverseID()), universe);
    EXPECT_EQ(universe->type(), UniverseType::Default);
    EXPECT_EQ(universe->evaluator()->type(), EvaluatorType::Default);
}

TEST(UniverseCoordinator, CreatingAnExistingUniverseKeepsIt) {
    Parts parts;
    UniverseCoordinator coordinator(&parts.registry, &parts.composition, &parts.config, &parts.ids);
    coordinator.createUniverse(5);
    Universe* five = coordinator.universeForID(5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->type(), UniverseType::Other);
    EXPECT_EQ(five->evaluator()->type(), EvaluatorType::Other);
    five->setValue(7, Value(1.5));
    coordinator.createUniverse(5);
    EXPECT_EQ(coordinator.universeForID(5), five);
    EXPECT_EQ(single(*five, 7), Value(1.5));
}

TEST(UniverseCoordinator, ARecreatedUniverseStartsFromTheStoredValues) {
    Parts parts;
    UniverseCoordinator coordinator(&parts.registry, &parts.composition, &parts.config, &parts.ids);
    coordinator.setValue(3, Value(2.0));
    coordinator.createUniverse(5);
    coordinator.setOverrideValues({{7, Value(1.5)}}, 5);
    coordinator.deleteUniverse(5);
    coordinator.createUniverse(5);
    Universe& five = *coordinator.universeForID(5);
    EXPECT_EQ(single(five, 3), Value(2.0));
    EXPECT_EQ(single(five, 7), std::nullopt);
}

TEST(UniverseCoordinator, ValuesFanOutToTheCompositionAndEveryUniverse) {
    Parts parts;
    UniverseCoordinator coordinator(&parts.registry, &parts.composition, &parts.config, &parts.ids);
    coordinator.createUniverse(5);
    Universe& zero = *coordinator.defaultUniverse();
    Universe& five = *coordinator.universeForID(5);

    coordinator.setValue(3, Value(4.0));
    EXPECT_EQ(parts.composition.getValue(3), Value(4.0));
    EXPECT_EQ(single(zero, 3), Value(4.0));
    EXPECT_EQ(single(five, 3), Value(4.0));

    coordinator.replaceValue(Value(4.0), Value(6.0));
    EXPECT_EQ(parts.composition.getValue(3), Value(6.0));
    EXPECT_EQ(single(zero, 3), Value(6.0));
    EXPECT_EQ(single(five, 3), Value(6.0));

    coordinator.clearValue(3);
    EXPECT_EQ(parts.composition.getValue(3), std::nullopt);
    EXPECT_EQ(single(zero, 3), std::nullopt);
    EXPECT_EQ(single(five, 3), std::nullopt);

    coordinator.setValues({{1, Value(1.0)}, {2, Value(2.0)}});
    EXPECT_EQ(parts.composition.values().size(), 2u);
    EXPECT_EQ(single(five, 2), Value(2.0));
}

TEST(UniverseCoordinator, OverrideValuesReachOneUniverseOnly) {
    Parts parts;
    UniverseCoordinator coordinator(&parts.registry, &parts.composition, &parts.config, &parts.ids);
    coordinator.createUniverse(5);
    coordinator.setValue(3, Value(1.0));
    coordinator.setOverrideValues({{3, Value(9.0)}}, 5);
    coordinator.setOverrideValues({{3, Value(8.0)}}, 77); // no such universe: nothing, nothing created
    EXPECT_EQ(coordinator.universes().size(), 2u);
    EXPECT_EQ(parts.composition.getValue(3), Value(1.0));
    EvalPort port;
    port.identifier = 3;
    EXPECT_EQ(coordinator.defaultUniverse()->evaluator()->executionState().getLoop(port), Loop{Value(1.0)});
    EXPECT_EQ(coordinator.universeForID(5)->evaluator()->executionState().getLoop(port), Loop{Value(9.0)});
}

TEST(UniverseCoordinator, DeletingRefusesUnknownIdsAndTheDefaultUniverse) {
    Parts parts;
    UniverseCoordinator coordinator(&parts.registry, &parts.composition, &parts.config, &parts.ids);
    ::testing::internal::CaptureStdout();
    coordinator.deleteUniverse(7);
    coordinator.deleteUniverse(0);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Failed to delete universe with ID 7 because it didn't exist\n"),
              std::string::npos);
    EXPECT_NE(printed.find("Failed to delete universe with ID 0"), std::string::npos);
    ASSERT_NE(coordinator.defaultUniverse(), nullptr);

    coordinator.createUniverse(7);
    coordinator.setValue(1, Value(3.0));
    EXPECT_EQ(single(*coordinator.universeForID(7), 1), Value(3.0));
    EXPECT_EQ(coordinator.universeForID(9), nullptr);
    EXPECT_EQ(coordinator.universes().size(), 2u);
}

TEST(UniverseCoordinator, ADeletedUniverseLeavesNoObserverBehind) {
    Parts parts;
    UniverseCoordinator coordinator(&parts.registry, &parts.composition, &parts.config, &parts.ids);
    coordinator.createUniverse(5);
    coordinator.deleteUniverse(5);
    // The deleted evaluator observed the configuration; a notification reaching it would touch freed
    // memory, which the sanitizer build reports.
    parts.config.set("paused", Unstructured(static_cast<long long>(0)));
    coordinator.setValue(1, Value(1.0));
    EXPECT_EQ(coordinator.universes().size(), 1u);
}

// ---- Engine and entry points

TEST(Engine, EntryPointsHandOutTheSameObjects) {
    EditorLink link;
    void* handle = createLocalEngine(link.engineEnd.get());
    ASSERT_NE(handle, nullptr);
    Engine& engine = *static_cast<Engine*>(handle);

    EXPECT_EQ(getEditorBridge(handle), getEditorBridge(handle));
    EXPECT_EQ(getEditorBridge(handle), engine.editorBridge());
    EXPECT_EQ(getDefaultRendererBridge(handle), getRendererBridgeForUniverse(handle, 0));
    EXPECT_EQ(getDefaultRendererBridge(handle), engine.universeForID(0)->rendererBridge());

    createUniverse(handle, 5);
    Universe* five = engine.universeForID(5);
    ASSERT_NE(five, nullptr);
    EXPECT_NE(five, engine.universeForID(0));
    EXPECT_EQ(getRendererBridgeForUniverse(handle, 5), five->rendererBridge());
    createUniverse(handle, 5);
    EXPECT_EQ(engine.universeForID(5), five);

    EXPECT_EQ(getRendererBridgeForUniverse(handle, 9), nullptr);
    EXPECT_EQ(engine.universeForID(9), nullptr);

    ::testing::internal::CaptureStdout();
    deleteUniverse(handle, 9);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Failed to delete universe with ID 9 because it didn't exist\n");
    deleteUniverse(handle, 5);
    EXPECT_EQ(engine.universeForID(5), nullptr);
    EXPECT_NE(engine.universeForID(0), nullptr);
    deleteLocalEngine(handle);
}

TEST(Engine, StartsEmptyAndListening) {
    EditorLink link;
    void* handle = createLocalEngine(link.engineEnd.get());
    Engine& engine = *static_cast<Engine*>(handle);
    EXPECT_TRUE(engine.config()->settings.empty());
    EXPECT_EQ(engine.composition()->rootPatch().identifier, 0u);
    EXPECT_NE(engine.composition()->resourceManager(), nullptr);
    EXPECT_EQ(engine.coordinator()->universes().size(), 1u);

    link.send(42, {});
    ASSERT_EQ(link.answers.size(), 1u);
    EXPECT_EQ(link.answers[0].id, 42u);
    EXPECT_TRUE(link.answers[0].responses.empty());
    deleteLocalEngine(handle);
}

TEST(Engine, TwoEnginesShareNothing) {
    EditorLink first;
    EditorLink second;
    void* a = createLocalEngine(first.engineEnd.get());
    void* b = createLocalEngine(second.engineEnd.get());
    Engine& one = *static_cast<Engine*>(a);
    Engine& two = *static_cast<Engine*>(b);
    EXPECT_NE(one.registry(), two.registry());
    EXPECT_NE(one.composition(), two.composition());
    EXPECT_NE(one.universeForID(0), two.universeForID(0));
    for (const auto& [builtin, object] : one.registry()->builtins()) {
        EXPECT_NE(object.get(), two.registry()->builtin(builtin));
    }
    const auto& recordsOne = one.registry()->prototypePatches();
    const auto& recordsTwo = two.registry()->prototypePatches();
    ASSERT_EQ(recordsOne.size(), recordsTwo.size());
    for (std::size_t i = 0; i < recordsOne.size(); ++i) {
        EXPECT_NE(recordsOne[i].identifier, recordsTwo[i].identifier);
    }

    first.send(1, {testing::setValueRequest(2, 11, Value(1.0))});
    EXPECT_TRUE(two.composition()->values().size() == 0);
    EXPECT_EQ(second.answers.size(), 0u);
    deleteLocalEngine(a);
    deleteLocalEngine(b);
}

TEST(Engine, NullHandlesAndChannels) {
    EXPECT_EQ(createLocalEngine(nullptr), nullptr);
    deleteLocalEngine(nullptr);
}

TEST(Engine, CleanupEmptiesTheRegistryAndReleasesTheParts) {
    EditorLink link;
    auto engine = std::make_unique<Engine>();
    engine->init();
    engine->editorBridge()->setChannel(link.engineEnd.get());
    engine->registry()->registerBuiltin(testing::kDoublerBuiltin, std::make_unique<testing::DoublerKind>());
    engine->cleanup();
    EXPECT_EQ(engine->registry(), nullptr);
    EXPECT_EQ(engine->coordinator(), nullptr);
    EXPECT_EQ(engine->editorBridge(), nullptr);
    EXPECT_EQ(engine->composition(), nullptr);
    EXPECT_NE(engine->config(), nullptr);
    EXPECT_NE(engine->idGenerator(), nullptr);
    // The destroyed editor bridge is no longer the channel's receiver.
    link.send(1, {});
    EXPECT_TRUE(link.answers.empty());
    engine.reset();
}

// Create an engine, send a root and values, observe, step frames through the default universe's
// evaluator, and delete the engine (the sanitizer build reports any leak or dangling handler).
TEST(Engine, EndToEndOverInProcessChannels) {
    EditorLink link;
    void* handle = createLocalEngine(link.engineEnd.get());
    Engine& engine = *static_cast<Engine*>(handle);
    engine.registry()->registerBuiltin(testing::kDoublerBuiltin, std::make_unique<testing::DoublerKind>());

    // Root 1 holds doublers 2 -> 3.
    const Patch root =
        testing::makeRoot(1, {testing::makeDoubler(2), testing::makeDoubler(3)}, {Connection{2, 22, 3, 31}});
    link.send(10, {testing::updatePatchRequest(11, root), testing::setValueRequest(12, 21, Value(1.5)),
                   testing::observeRequest(13, {21, 22, 32})});
    ASSERT_EQ(link.answers.size(), 1u);
    ASSERT_EQ(link.answers[0].responses.size(), 2u);
    EXPECT_EQ(link.answers[0].responses[0].type, WireEditorRequestType::UpdatePatch);
    EXPECT_EQ(link.answers[0].responses[1].type, WireEditorRequestType::SetValue);

    Universe& universe = *engine.universeForID(0);
    testing::stepFrame(universe, *engine.composition());
    ASSERT_EQ(link.answers.size(), 2u);
    const WireTransactionResponse& observation = link.answers[1];
    EXPECT_EQ(observation.id, 0u);
    ASSERT_EQ(observation.responses.size(), 1u);
    EXPECT_EQ(observation.responses[0].id, 13u);
    const auto& values = observation.responses[0].observeExecution.values;
    EXPECT_EQ(values.at(21), Value(1.5));
    EXPECT_EQ(values.at(22), Value(3.0));
    EXPECT_EQ(values.at(32), Value(6.0));
    EXPECT_EQ(observation.responses[0].observeExecution.executionOrder, (std::vector<std::uint64_t>{2, 3}));

    // A preview universe evaluates the same composition; its frames are not observed.
    createUniverse(handle, 5);
    testing::stepFrame(*engine.universeForID(5), *engine.composition());
    EXPECT_EQ(link.answers.size(), 2u);

    deleteLocalEngine(handle);
}

// A renderer attached to the default universe's renderer bridge steps its frames; the editor observes
// each of them. Deleting the engine with the renderer still attached leaves its channel reaching nothing.
TEST(Engine, ARendererChannelStepsTheDefaultUniverse) {
    EditorLink link;
    void* handle = createLocalEngine(link.engineEnd.get());
    Engine& engine = *static_cast<Engine*>(handle);
    engine.registry()->registerBuiltin(testing::kDoublerBuiltin, std::make_unique<testing::DoublerKind>());
    link.send(10, {testing::updatePatchRequest(11, testing::makeRoot(1, {testing::makeDoubler(2)})),
                   testing::setValueRequest(12, 21, Value(2.0)), testing::observeRequest(13, {22})});

    auto engineSide = std::make_shared<BasicMessageChannel>();
    auto rendererSide = std::make_shared<BasicMessageChannel>();
    engineSide->connect(rendererSide);
    rendererSide->connect(engineSide);
    std::vector<WireRendererResponse> rendererAnswers;
    rendererSide->setRecieveHandler([&](const std::vector<std::uint8_t>& bytes) {
        WireRendererResponse answer;
        kelvo::deserialize(answer, bytes.size(), bytes.data());
        rendererAnswers.push_back(answer);
    });
    const auto sendStep = [&](std::uint64_t id) {
        WireRendererRequest step;
        step.id = id;
        step.type = WireRendererRequestType::Step;
        std::size_t length = 0;
        std::uint8_t* bytes = nullptr;
        kelvo::serialize(step, length, bytes);
        const std::vector<std::uint8_t> message(bytes, bytes + length);
        std::free(bytes);
        rendererSide->send(message);
    };

    IRendererBridge* bridge = getDefaultRendererBridge(handle);
    ASSERT_NE(bridge, nullptr);
    bridge->addChannel(engineSide);
    sendStep(1);
    ASSERT_EQ(rendererAnswers.size(), 1u);
    EXPECT_EQ(rendererAnswers[0].id, 1u);
    EXPECT_TRUE(rendererAnswers[0].isPrimary);
    ASSERT_EQ(link.answers.size(), 2u);
    EXPECT_EQ(link.answers[1].id, 0u);
    EXPECT_EQ(link.answers[1].responses.at(0).id, 13u);
    EXPECT_EQ(link.answers[1].responses.at(0).observeExecution.values.at(22), Value(4.0));

    deleteLocalEngine(handle);
    sendStep(2);
    EXPECT_EQ(rendererAnswers.size(), 1u);
    EXPECT_EQ(link.answers.size(), 2u);
    rendererSide->disconnect();
    engineSide->disconnect();
}

} // namespace
} // namespace kelvo::engine
