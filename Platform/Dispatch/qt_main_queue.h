// The main queue on the Qt event loop: once bound, work submitted to mainQueue() runs on the Qt
// application's thread, inside its event loop (through posted events), whenever a QCoreApplication exists,
// including one created after the binding and each one created after another has gone. Work submitted
// while there is none waits for the next one. The editor binds at start-up; the engine never links this.

#pragma once

namespace kelvo::dispatch {

// Called again, binds the queue to the application again: a drain request set since is replaced. Stops the
// process when a QCoreApplication is created off the main thread.
void bindMainQueueToQt();

} // namespace kelvo::dispatch
