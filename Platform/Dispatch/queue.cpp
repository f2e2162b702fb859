#include "Dispatch/queue.h"

namespace kelvo::dispatch {

Queue::~Queue() = default;

} // namespace kelvo::dispatch
