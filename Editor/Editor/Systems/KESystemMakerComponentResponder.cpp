#include "Systems/KESystemMakerComponentResponder.h"

KESystemMakerComponentResponder::~KESystemMakerComponentResponder() = default;
