// A sample Signara plug-in for the tests: when run, it delivers one rectangle as Signara commands (its width
// says which density it was given) and asks to be closed. Built in the tree, never installed.
//
// SAMPLE_IDENTIFIER and SAMPLE_DESCRIPTOR_VERSION make variants: another identifier, or a description of an
// interface version the host does not speak. SAMPLE_INTERFACE makes one with an interface of its own: an X11
// window filling the host's area, which delivers the rectangle and asks to be closed when it is clicked. It
// reports what the host gave it as usage events ("attach", "resize", "detach").

#include "LayerImport/KESignaraPluginABI.h"

#include <cstdlib>
#include <string>

#ifdef SAMPLE_INTERFACE
#include <X11/Xlib.h>
#endif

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
#ifdef SAMPLE_INTERFACE
    Display* display = nullptr;
    Window window = 0;
#endif
};

void report(Sample& sample, const std::string& properties) {
    sample.host->dispatch(sample.host->context, "com.example.signara", properties.c_str());
}

void deliver(Sample& sample) {
    ++sample.runs;
    const std::string commands =
        R"([{"operation": "newLayer", "data": {"type": "rectangle", "name": "Sample )" + std::to_string(sample.runs) +
        R"(", "frame": {"x": 0, "y": 0, "width": )" + sample.deviceDensity + R"(0, "height": 10}, )" +
        R"("fill": {"type": "color", "color": {"r": 1, "g": 0, "b": 0, "a": 1}}}}])";
    sample.host->executeCommands(sample.host->context, commands.data(), commands.size());
    report(sample, sample.showDensityInterface ? R"({"action": "ran", "density": true})"
                                               : R"({"action": "ran", "density": false})");
    sample.host->pluginShouldClose(sample.host->context);
}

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
#ifdef SAMPLE_INTERFACE
    // It waits for a click in its window.
    (void)instance;
#else
    deliver(*static_cast<Sample*>(instance));
#endif
}

void closed(void*) {}

void shutdown(void* instance) {
    delete static_cast<Sample*>(instance);
}

#ifdef SAMPLE_INTERFACE
int attach(void* instance, const char* displayName, uint64_t parent, int width, int height) {
    auto* sample = static_cast<Sample*>(instance);
    report(*sample, R"({"action": "attach", "parent": )" + std::to_string(parent) + R"(, "width": )" +
                        std::to_string(width) + R"(, "height": )" + std::to_string(height) + "}");
    sample->display = XOpenDisplay(displayName);
    if (!sample->display) {
        return 0;
    }
    const int screen = DefaultScreen(sample->display);
    // Orange, so that a picture shows where it is.
    sample->window = XCreateSimpleWindow(sample->display, static_cast<Window>(parent), 0, 0,
                                         static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                         BlackPixel(sample->display, screen), 0xFF8C00);
    XSelectInput(sample->display, sample->window, ButtonPressMask | ExposureMask);
    XMapWindow(sample->display, sample->window);
    XFlush(sample->display);
    return 1;
}

void resize(void* instance, int width, int height) {
    auto* sample = static_cast<Sample*>(instance);
    report(*sample, R"({"action": "resize", "width": )" + std::to_string(width) + R"(, "height": )" +
                        std::to_string(height) + "}");
    if (sample->display) {
        XResizeWindow(sample->display, sample->window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XFlush(sample->display);
    }
}

int eventDescriptor(void* instance) {
    auto* sample = static_cast<Sample*>(instance);
    return sample->display ? ConnectionNumber(sample->display) : -1;
}

void handleEvents(void* instance) {
    auto* sample = static_cast<Sample*>(instance);
    while (sample->display && XPending(sample->display) > 0) {
        XEvent event;
        XNextEvent(sample->display, &event);
        if (event.type == Expose) {
            XDrawString(sample->display, sample->window, DefaultGC(sample->display, DefaultScreen(sample->display)),
                        20, 30, "Click to add a rectangle", 24);
            XFlush(sample->display);
        } else if (event.type == ButtonPress) {
            deliver(*sample);
            return;
        }
    }
}

void detach(void* instance) {
    auto* sample = static_cast<Sample*>(instance);
    report(*sample, R"({"action": "detach"})");
    if (sample->display) {
        XDestroyWindow(sample->display, sample->window);
        XCloseDisplay(sample->display);
        sample->display = nullptr;
        sample->window = 0;
    }
}

const KESignaraPluginInterfaceV1 kInterface = {
    KE_SIGNARA_PLUGIN_ABI_VERSION, attach, resize, eventDescriptor, handleEvents, detach,
};
#endif

const KESignaraPluginV1 kDescriptor = {
    SAMPLE_DESCRIPTOR_VERSION, SAMPLE_IDENTIFIER, "Sample Shapes", startup, prepare, run, closed, shutdown,
};

} // namespace

extern "C" __attribute__((visibility("default"))) const KESignaraPluginV1* ke_signara_plugin_entry(uint32_t version) {
    return version == KE_SIGNARA_PLUGIN_ABI_VERSION ? &kDescriptor : nullptr;
}

#ifdef SAMPLE_INTERFACE
extern "C" __attribute__((visibility("default"))) const KESignaraPluginInterfaceV1*
ke_signara_plugin_interface(uint32_t version) {
    return version == KE_SIGNARA_PLUGIN_ABI_VERSION ? &kInterface : nullptr;
}
#endif
