// The process's Signara plug-in runner, which every editor's plug-in commands go through. Made on the first
// call (the application makes it while it launches); plug-ins themselves load when one first runs. Main
// thread only.

#pragma once

class KESignaraPlugins;

KESignaraPlugins& KEEditorSignaraPlugins();
