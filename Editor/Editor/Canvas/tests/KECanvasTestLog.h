// The lines the canvas and its neighbours log only when an invariant broke: an undo group closed that was
// never opened, a value editor mounted without live values to observe. A canvas test that logs one fails.

#pragma once

#include "Outcome/KELog.h"

#include <gtest/gtest.h>

#include <string_view>

class KECanvasBrokenInvariantLog {
  public:
    // Fails the running test for each broken-invariant line captured so far.
    void expectNone() const {
        for (const std::string_view line : {std::string_view("Unbalanced call to endUndoGrouping"),
                                            std::string_view("Can't observe with no manager")}) {
            EXPECT_EQ(capture_.count(line), 0u) << line;
        }
    }

  private:
    KELogCapture capture_;
};
