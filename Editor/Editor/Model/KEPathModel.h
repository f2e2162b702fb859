// KEPathModel: the object that a Path value holds, an immutable wrapper of an engine path kept by value.

#pragma once

#include "Base/path.h"

#include <memory>
#include <string>

class KEPathModel;
using KEPathModelRef = std::shared_ptr<const KEPathModel>;

class KEPathModel final {
    struct Passkey {};

  public:
    // Copies the path in.
    static KEPathModelRef modelWithEnginePath(const kelvo::engine::Path& path);

    KEPathModel(Passkey, kelvo::engine::Path path);

    // A copy of the wrapped path.
    kelvo::engine::Path enginePath() const { return path_; }
    // The wrapped path itself, for reading without a copy.
    const kelvo::engine::Path& path() const { return path_; }

    // The same object, or element by element the same instructions and equal points (NaN never equal).
    bool isEqualToPathModel(const KEPathModel& other) const;

    // "<KEPathModel 0x...: elements:N>".
    std::string description() const;

  private:
    kelvo::engine::Path path_;
};
