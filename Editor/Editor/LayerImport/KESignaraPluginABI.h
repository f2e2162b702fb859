/* The interface between the editor and a Signara plug-in: a shared library "plugin.so" inside a bundle
 * folder "<name>.signaraplugin" in the user's "Signara Plugins" folder. Plain C, so that a plug-in needs
 * nothing of the editor to be built.
 *
 * The host opens the library and calls its one exported function, KE_SIGNARA_PLUGIN_ENTRY, with the
 * interface version it speaks. A plug-in that speaks that version answers its description (which must
 * stay valid while the library is loaded); otherwise it answers null and is not loaded. Each load of the
 * plug-ins folder loads a new copy of the library; nothing of the plug-in may run once its last instance
 * is shut down.
 *
 * Threads: every call in both directions happens on the host's main thread. Texts are UTF-8 and
 * NUL-terminated; the host copies what it keeps. */

#ifndef KE_SIGNARA_PLUGIN_ABI_H
#define KE_SIGNARA_PLUGIN_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KE_SIGNARA_PLUGIN_ABI_VERSION 1u
#define KE_SIGNARA_PLUGIN_ENTRY "ke_signara_plugin_entry"

/* What the host offers a plug-in. `context` goes back with every call. */
typedef struct KESignaraPluginHostV1 {
    uint32_t abiVersion;
    void* context;
    /* Signara commands: a JSON array of command objects (or the legacy object form). */
    void (*executeCommands)(void* context, const char* json, size_t length);
    /* The plug-in asks to be closed. */
    void (*pluginShouldClose)(void* context);
    /* A usage event: the package name and a JSON object of properties with an "action" entry. */
    void (*dispatch)(void* context, const char* package, const char* propertiesJSON);
} KESignaraPluginHostV1;

typedef struct KESignaraPluginV1 {
    uint32_t abiVersion; /* KE_SIGNARA_PLUGIN_ABI_VERSION */
    const char* identifier;
    const char* windowName;
    /* Makes the plug-in for a host; null refuses. */
    void* (*startup)(const KESignaraPluginHostV1* host, const char* targetApplicationIdentifier, int preload);
    /* Before each run: the densities (texts such as "2") and whether to show the density controls. */
    void (*prepare)(void* instance, const char* deviceDensity, const char* workingDensity, int showDensityInterface);
    /* The plug-in is shown: it may deliver commands and ask to be closed, now or later. */
    void (*run)(void* instance);
    /* The host closed the plug-in's window. */
    void (*closed)(void* instance);
    /* The host drops the plug-in: the instance is to be freed. The host may unload the library once
     * every instance made from it is shut down. */
    void (*shutdown)(void* instance);
} KESignaraPluginV1;

typedef const KESignaraPluginV1* (*KESignaraPluginEntry)(uint32_t hostAbiVersion);

/* A plug-in with an interface of its own also exports KE_SIGNARA_PLUGIN_INTERFACE_ENTRY, answering for the
 * same interface version. The host then gives the plug-in its window to fill: on an X11 display the window
 * id of an empty area of the host's plug-in window, in which the plug-in makes its own child window. A
 * plug-in without the entry, or on another display system, gets a window that only names it. */
#define KE_SIGNARA_PLUGIN_INTERFACE_ENTRY "ke_signara_plugin_interface"

typedef struct KESignaraPluginInterfaceV1 {
    uint32_t abiVersion; /* KE_SIGNARA_PLUGIN_ABI_VERSION */
    /* As the host shows the plug-in's window, before prepare and run: fill `parentWindow` (an X11 window of the display named `display`,
     * such as ":0") from (0, 0), width x height pixels. Nonzero when the interface is shown. */
    int (*attach)(void* instance, const char* display, uint64_t parentWindow, int width, int height);
    /* The host's area changed size. */
    void (*resize)(void* instance, int width, int height);
    /* The plug-in's own connection to the display, which the host watches: -1 for none. While it is
     * readable the host calls handleEvents. */
    int (*eventDescriptor)(void* instance);
    void (*handleEvents)(void* instance);
    /* Before closed: the area goes away; the plug-in removes what it made in it. */
    void (*detach)(void* instance);
} KESignaraPluginInterfaceV1;

typedef const KESignaraPluginInterfaceV1* (*KESignaraPluginInterfaceEntry)(uint32_t hostAbiVersion);

#ifdef __cplusplus
}
#endif

#endif
