// A sample Signara plug-in for the tests: when run, it delivers one rectangle as Signara commands (its width
// says which density it was given) and asks to be closed. Built in the tree, never installed.
//
// SAMPLE_IDENTIFIER and SAMPLE_DESCRIPTOR_VERSION make variants: another identifier, or a description of an
// interface version the host does not speak.

#include "LayerImport/KESignaraPluginABI.h"

#include <cstdlib>
#include <string>

#ifndef SAMPLE_IDENTIFIER
#define SAMPLE_IDENTIFIER "com.example.signara.sample"
#endif
#ifndef SAMPLE_DESCRIPTOR_VERSION
#define SAMPLE_DESCRIPTOR_VERSION KE_SIGNARA_PLUGIN_ABI_VERSION
#endif

namespace {

struct Sample {
    const KESignaraPluginHostV1* host = nullptr;
    std::string deviceDensity;
    bool showDensityInterface = false;
    int runs = 0;
};

void* startup(const KESignaraPluginHostV1* host, const char*, int) {
    if (!host || host->abiVersion != KE_SIGNARA_PLUGIN_ABI_VERSION) {
        return nullptr;
    }
    auto* sample = new Sample;
    sample->host = host;
    return sample;
}

void prepare(void* instance, const char* deviceDensity, const char*, int showDensityInterface) {
    auto* sample = static_cast<Sample*>(instance);
    sample->deviceDensity = deviceDensity ? deviceDensity : "";
    sample->showDensityInterface = showDensityInterface != 0;
}

void run(void* instance) {
    auto* sample = static_cast<Sample*>(instance);
    ++sample->runs;
    const std::string commands =
        R"([{"operation": "newLayer", "data": {"type": "rectangle", "name": "Sample )" + std::to_string(sample->runs) +
        R"(", "frame": {"x": 0, "y": 0, "width": )" + sample->deviceDensity + R"(0, "height": 10}, )" +
        R"("fill": {"type": "color", "color": {"r": 1, "g": 0, "b": 0, "a": 1}}}}])";
    sample->host->executeCommands(sample->host->context, commands.data(), commands.size());
    sample->host->dispatch(sample->host->context, "com.example.signara",
                           sample->showDensityInterface ? R"({"action": "ran", "density": true})"
                                                        : R"({"action": "ran", "density": false})");
    sample->host->pluginShouldClose(sample->host->context);
}

void closed(void*) {}

void shutdown(void* instance) {
    delete static_cast<Sample*>(instance);
}

const KESignaraPluginV1 kDescriptor = {
    SAMPLE_DESCRIPTOR_VERSION, SAMPLE_IDENTIFIER, "Sample Shapes", startup, prepare, run, closed, shutdown,
};

} // namespace

extern "C" __attribute__((visibility("default"))) const KESignaraPluginV1* ke_signara_plugin_entry(uint32_t version) {
    return version == KE_SIGNARA_PLUGIN_ABI_VERSION ? &kDescriptor : nullptr;
}
