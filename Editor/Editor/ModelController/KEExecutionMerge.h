// How an observed frame's values meet the values the model controller already holds. Values arrive from
// the engine bare (media values with their resource identifier only); merging gives them what is known
// here and keeps every held object whose content did not change, so observers can tell unchanged parts
// by identity. Called on the controller's sync queue (never the main thread).

#pragma once

#include "ModelController/KEModelController.h"

#include <cstdint>
#include <map>

// An observed value with what is already known of it: an image or video value takes the preview image
// of its resource (none when the manager is absent or does not know it), and the current value stands
// when it already shows that resource with that very image. Other values are returned as observed.
KEValueRef KEMergeObservedValue(const KEValueRef& observed, const KEValueRef& current,
                                const KEResourceManaging* resourceManager);

// The current values with the observed ones merged in; the very current object when nothing changed.
// Ports the observation does not mention keep their values. A port changed here after the observe
// request went out (its entry in `localEditOfPort` counts above `requestGeneration`) keeps its current
// value: the observation predates the change.
KEPortValuesRef KEMergeObservedPortValues(const KEValuesMap& observed, const KEPortValuesRef& current,
                                          const KEResourceManaging* resourceManager,
                                          const std::map<std::uint64_t, std::uint64_t>& localEditOfPort,
                                          std::uint64_t requestGeneration);

// Each observed port's slices merged with the current slices at the same index (with none past the end
// of the current ones); the current object when the result equals it.
KEFullLoopValuesRef KEMergeObservedFullLoopValues(const KEFullLoopValues& observed,
                                                  const KEFullLoopValuesRef& current,
                                                  const KEResourceManaging* resourceManager);
