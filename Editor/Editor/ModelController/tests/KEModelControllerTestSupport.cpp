#include "ModelController/tests/KEModelControllerTestSupport.h"

namespace kecontrollertest {

namespace {

std::string floatInput(int identifier, const char* value) {
    return std::string("            - port:\n"
                       "                id: ") +
           std::to_string(identifier) +
           "\n"
           "                typeInfo:\n"
           "                  type: float\n"
           "                defaultValue:\n"
           "                  type: float\n"
           "                  value: 0\n"
           "                value:\n"
           "                  type: float\n"
           "                  value: " +
           value + "\n";
}

} // namespace

std::string addPatch(int identifier, int firstInput, int output, const std::array<const char*, 3>& values) {
    std::string patch = "      - patch:\n"
                        "          id: " +
                        std::to_string(identifier) +
                        "\n"
                        "          name: Add\n"
                        "          prototype: builtin.math.add\n"
                        "          builtin: 1000\n"
                        "          inports:\n";
    for (int i = 0; i < 3; ++i) {
        patch += floatInput(firstInput + i, values[static_cast<std::size_t>(i)]);
    }
    return patch +
           "          outports:\n"
           "            - port:\n"
           "                id: " +
           std::to_string(output) +
           "\n"
           "                tag: 1\n"
           "                typeInfo:\n"
           "                  type: float\n"
           "                defaultValue:\n"
           "                  type: float\n"
           "                  value: 0\n";
}

std::string addGraph(const std::string& extraPatches, const std::string& rootEditorData) {
    return "_version: 112\n"
           "_compatibilityVersion: 111\n"
           "root:\n"
           "  patch:\n"
           "    id: 1\n"
           "    name: Document\n"
           "    builtin: 0\n" +
           rootEditorData + "    subpatches:\n" + addPatch(2, 21, 29, {"1.5", "2", "3"}) + extraPatches;
}

Document::Document(std::chrono::milliseconds requestTimeout,
                   std::vector<KEDeviceDescriptionRef> knownDevices) {
    KEEngineBridgeOptions options;
    options.requestTimeout = requestTimeout;
    options.devices = [knownDevices] { return knownDevices; };
    bridge = KEEngineBridge::create(options);
    EXPECT_TRUE(bridge);
    controller = KEModelController::create(bridge, undoManager, device, nullptr,
                                           [resources = resources](kelvo::dispatch::SerialQueue&,
                                                                   KEDeviceDescriptionRef,
                                                                   KEDocument*) { return resources; });
}

Document::~Document() {
    // Undo actions hold the controller weakly; drop them with it.
    undoManager->removeAllActions();
    controller.reset();
    kelvo::dispatch::mainQueue().drain();
    bridge->invalidate();
    kebridgetest::drain(*bridge);
}

KEResult<void> Document::load(const std::string& graph) {
    kebridgetest::Answer<bool> answer;
    std::optional<KEError> error;
    std::mutex mutex;
    auto completion = answer.completion();
    controller->loadFromSerializedRepresentation(
        kebridgetest::documentWithGraph(graph), "com.orvanta.kelvo.composition",
        [&, completion](KEResult<void> result) {
            {
                std::lock_guard lock(mutex);
                lastLoadOnCallbackQueue = bridge->callbackQueue().isCurrent();
                if (!result.ok()) {
                    error = result.error();
                }
            }
            completion(true);
        });
    (void)answer.get();
    std::lock_guard lock(mutex);
    if (error) {
        return *error;
    }
    return KEResult<void>::success();
}

KESerializedMembers Document::save() {
    kebridgetest::Answer<KESerializedMembers> saved;
    bridge->requestSerializedRepresentationWithCompletion(saved.completion());
    EXPECT_TRUE(saved.get().ok());
    return saved.get().ok() ? saved.get().value() : KESerializedMembers{};
}

KELoadedComposition Document::engineComposition() {
    const KEEngineBridgeRef reader = KEEngineBridge::create();
    kebridgetest::Answer<KELoadedComposition> loaded;
    reader->loadFromSerializedRepresentation(save(), "com.orvanta.kelvo.composition", loaded.completion());
    EXPECT_TRUE(loaded.get().ok());
    return loaded.get().ok() ? loaded.get().value() : KELoadedComposition{};
}

KEValueRef valueOf(const KEPortValuesRef& values, std::uint64_t port) {
    const auto found = values->find(port);
    return found != values->end() ? found->second : nullptr;
}

double heldFloat(KEModelController& controller, std::uint64_t port) {
    const KEValueRef value = valueOf(controller.portValues(), port);
    return value ? value->floatValue() : -1.0;
}

void stepAndPost(Document& document, kebridgetest::TestRenderer& renderer) {
    renderer.step();
    kebridgetest::drain(*document.bridge);
    (void)document.controller->visiblePorts(); // waits for the merge on the sync queue
}

} // namespace kecontrollertest
