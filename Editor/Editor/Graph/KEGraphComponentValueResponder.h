// KEGraphComponentValueResponder: what a surface that edits port values in place (the patch graph, the
// canvas overlay) answers: the actions that port value editors send up the responder chain.

#pragma once

#include "Values/KEPortValueComponentResponder.h"

using KEGraphComponentValueResponder = KEPortValueComponentResponder;
