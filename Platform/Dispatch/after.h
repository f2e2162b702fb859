// after(): runs work on a queue once a delay has passed, the stand-in for dispatch_after.
//
// One process-wide timer thread, started by the first call, waits for the earliest deadline and submits
// the work to its queue then; it never runs work itself. Nothing cancels a submission: callers that may
// change their mind check, when the work runs, that it is still wanted. The queue must live until the work
// has been submitted (the main and global queues live as long as the process).

#pragma once

#include "Dispatch/queue.h"

#include <chrono>

namespace kelvo::dispatch {

void after(std::chrono::steady_clock::duration delay, Queue& queue, Queue::Work work);

} // namespace kelvo::dispatch
