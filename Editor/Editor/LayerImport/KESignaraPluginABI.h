/* The interface between the editor and a Signara plug-in: a shared library "plugin.so" inside a bundle
 * folder "<name>.signaraplugin" in the user's "Signara Plugins" folder. Plain C, so that a plug-in needs
 * nothing of the editor to be built.
 *
 * The host opens the library and calls its one exported function, KE_SIGNARA_PLUGIN_ENTRY, with the
 * interface version it speaks. A plug-in that speaks that version answers its description (which must
 * stay valid while the library is loaded); otherwise it answers null and is not loaded.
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
    /* The host drops the plug-in (the library stays loaded): the instance is to be freed. */
    void (*shutdown)(void* instance);
} KESignaraPluginV1;

typedef const KESignaraPluginV1* (*KESignaraPluginEntry)(uint32_t hostAbiVersion);

#ifdef __cplusplus
}
#endif

#endif
