// SliceBatch: the context of a batched evaluation, in which a kind computes every loop slice of a patch
// in one call, from typed columns of its inputs into typed columns of its outputs.
//
// A kind opts in by overriding PatchPrototype::evaluateBatch. The evaluator offers a batch only to a
// patch whose kind keeps the default rules (needsEvaluate, loopCount, not loop-aware, no persistent
// state) and only on a steady graph without override values; otherwise, and whenever evaluateBatch
// returns false, it evaluates the patch slice by slice through evaluate(State&). So evaluateBatch must
// compute exactly what evaluate would, and must not return false after writing.
//
// Columns follow the per-slice reading rules exactly: slice i reads element i modulo the loop's length,
// an empty loop reads float 0.0, the value is clamped to a bounded float port's bounds and converted to
// the column's type by Value's lenient conversions. A column is either `sliceCount()` elements or one
// element for every slice (`broadcast`). Output columns hold `sliceCount()` elements, all of which the
// kind must fill; they are stored when evaluateBatch returns true, as the output's whole loop.
//
// Everything a batch hands out is valid until evaluateBatch returns.

#pragma once

#include "Base/value.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvo::engine {

class Evaluator;

template <class V> struct SliceColumn {
    const V* data = nullptr;
    bool broadcast = true;

    V operator[](std::size_t slice) const { return data[broadcast ? 0 : slice]; }
};

class SliceBatch {
  public:
    // The most outputs a batched patch may have; a patch with more goes slice by slice.
    static constexpr std::size_t kMaxOutputs = 8;

    std::size_t sliceCount() const { return sliceCount_; }
    std::size_t inputCount() const { return inputCount_; }
    // The type of the patch's typed port, its last input; float with no subtype when it has none.
    Type typedType() const { return typedType_; }
    std::uint8_t typedSubtype() const { return typedSubtype_; }

    // Input `index` (by position, below inputCount()) as numbers, integers or truth values.
    SliceColumn<double> doubles(std::size_t index) {
        // The common case inline: a single number that needs no clamping, read where it is stored.
        if (const double* number = numbers_[index]) {
            return {number, true};
        }
        return doublesConverted(index);
    }
    SliceColumn<long long> integers(std::size_t index);
    SliceColumn<bool> booleans(std::size_t index);

    // The column of the first output with the tag; null when the patch has none (the writes are dropped).
    double* outputDoubles(std::uint64_t tag) {
        return output<double>(tag, Kind::Number, &SingleSlice::numbers);
    }
    long long* outputIntegers(std::uint64_t tag) {
        return output<long long>(tag, Kind::Integer, &SingleSlice::integers);
    }
    bool* outputBooleans(std::uint64_t tag) { return output<bool>(tag, Kind::Truth, &SingleSlice::truths); }

  private:
    friend class Evaluator;
    enum class Kind : std::uint8_t { Number, Integer, Truth };
    // The columns of one batch of a single slice: one element per output, here.
    struct SingleSlice {
        double numbers[kMaxOutputs];
        long long integers[kMaxOutputs];
        bool truths[kMaxOutputs];
    };

    // `numbers` holds, per input, where a single number that needs no clamping is stored, or null;
    // `outputTags` the tags of the outputs, at most kMaxOutputs.
    SliceBatch(Evaluator& evaluator, std::size_t sliceCount, std::size_t inputCount, Type typedType,
               std::uint8_t typedSubtype, const double* const* numbers, const std::uint64_t* outputTags,
               std::size_t outputCount)
        : evaluator_(evaluator), numbers_(numbers), outputTags_(outputTags), sliceCount_(sliceCount),
          inputCount_(inputCount), outputCount_(outputCount), typedType_(typedType),
          typedSubtype_(typedSubtype) {}

    template <class V> V* output(std::uint64_t tag, Kind kind, V (SingleSlice::*column)[kMaxOutputs]) {
        for (std::size_t at = 0; at < outputCount_; ++at) {
            if (outputTags_[at] == tag) {
                used_ |= 1u << at;
                kinds_[at] = kind;
                return sliceCount_ == 1 ? &(single_.*column)[at] : static_cast<V*>(column_(at, kind));
            }
        }
        return nullptr;
    }
    void* column_(std::size_t at, Kind kind);
    SliceColumn<double> doublesConverted(std::size_t index);

    Evaluator& evaluator_;
    const double* const* numbers_;
    const std::uint64_t* outputTags_;
    std::size_t sliceCount_;
    std::size_t inputCount_;
    std::size_t outputCount_;
    Type typedType_;
    std::uint8_t typedSubtype_;
    std::uint32_t used_ = 0; // bit i: output i was asked for
    Kind kinds_[kMaxOutputs];
    SingleSlice single_;
};

// The columns of a value type, for kinds that batch several value types with one template.
template <class V> SliceColumn<V> inputColumn(SliceBatch& batch, std::size_t index);
template <> inline SliceColumn<double> inputColumn<double>(SliceBatch& batch, std::size_t index) {
    return batch.doubles(index);
}
template <> inline SliceColumn<long long> inputColumn<long long>(SliceBatch& batch, std::size_t index) {
    return batch.integers(index);
}
template <> inline SliceColumn<bool> inputColumn<bool>(SliceBatch& batch, std::size_t index) {
    return batch.booleans(index);
}
template <class V> V* outputColumn(SliceBatch& batch, std::uint64_t tag);
template <> inline double* outputColumn<double>(SliceBatch& batch, std::uint64_t tag) {
    return batch.outputDoubles(tag);
}
template <> inline long long* outputColumn<long long>(SliceBatch& batch, std::uint64_t tag) {
    return batch.outputIntegers(tag);
}
template <> inline bool* outputColumn<bool>(SliceBatch& batch, std::uint64_t tag) {
    return batch.outputBooleans(tag);
}

} // namespace kelvo::engine
