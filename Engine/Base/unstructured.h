// Unstructured: the engine's JSON-like tree. A node is nothing, a string-keyed map of nodes, an array of
// nodes, a number of one of three kinds (float, signed integer, unsigned id) or a string of bytes. It
// carries whatever has no fixed record shape: editor data, engine settings, parsed data files.
//
// A node is a plain value: the payload lives inside the node and copying copies the whole subtree.
// Sharing happens one level up (a Value holds its tree behind a shared pointer). Every accessor is
// lenient: asking for a kind the node does not hold gives an empty or zero substitute, never an error.
//
// Operations on a tree (copy, destruction, equality, the writers) recurse once per level of nesting. Every
// node knows the size and depth of its subtree (counted as it is built, from its children's counts), so
// whoever makes a tree can hold it to the value budget (value_budget.h) in constant time: decoders of
// outside input (JSON import, wire decoding, documents) refuse nesting deeper than kUnstructuredMaxDepth,
// and the evaluator refuses a patch's tree that is deeper or larger than the budget. That depth is the one
// these operations are made and tested for.

#pragma once

#include "Base/value.h"

#include <boost/blank.hpp>
#include <boost/variant/variant.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kelvo::engine {

// Deepest nesting (a node inside a map or array is one level below it) that trees built from untrusted
// input may reach. Decoders must reject anything deeper.
inline constexpr std::size_t kUnstructuredMaxDepth = 512;

class Unstructured {
  public:
    // The numbers are the wire's kind byte; never renumber.
    enum class Type : std::uint8_t {
        UNDEFINED = 0,
        MAP = 1,
        ARRAY = 2,
        FLOAT = 3,
        INTEGER = 4,
        ID = 5,
        STRING = 6,
    };

    // Keys order by std::less<std::string>, i.e. as unsigned bytes with a proper prefix first.
    using Map = std::map<std::string, Unstructured>;
    using Array = std::vector<Unstructured>;

    Unstructured() = default; // UNDEFINED
    Unstructured(Map map);
    Unstructured(Array array);
    Unstructured(std::string string);
    Unstructured(const char* string); // must be NUL-terminated and non-null
    Unstructured(long long integer);
    Unstructured(double number);
    Unstructured(unsigned long long id);
    // The tree that value.asUnstructured() gives.
    explicit Unstructured(const Value& value);

    Unstructured(const Unstructured&);
    Unstructured(Unstructured&&) noexcept;
    Unstructured& operator=(const Unstructured&);
    Unstructured& operator=(Unstructured&&) noexcept;
    ~Unstructured();

    static Unstructured Undefined();

    Type type() const;

    // The nodes of the subtree, this one included, where a string node counts one more for every
    // kTextBytesPerNode bytes it holds, so that the count bounds the memory a tree takes (saturating at
    // UINT32_MAX); and the level of its deepest node below this one (0 for a scalar or an empty container).
    // Both are kept, not counted on asking.
    static constexpr std::size_t kTextBytesPerNode = 64;
    std::uint32_t nodeCount() const { return nodeCount_; }
    std::uint32_t depth() const { return depth_; }

    // Deep equality: same kind and equal payload. Floats compare with == (NaN never equal, -0.0 == 0.0);
    // maps compare entry by entry in key order.
    bool operator==(const Unstructured& other) const;
    bool operator!=(const Unstructured& other) const;

    // Copies of the payload, or an empty one for any other kind.
    Map asMap() const;
    Array asArray() const;
    std::string asString() const;

    // The payload in place, or null for any other kind: reading without copying the subtree.
    const Map* mapPtr() const;
    const Array* arrayPtr() const;
    const std::string* stringPtr() const;

    // Lenient numbers. A string is never parsed. Floats truncate toward zero and saturate at the target's
    // limits (NaN gives 0); asId of a negative float gives 0.
    long long asInteger() const;
    double asFloat() const;
    unsigned long long asId() const;
    bool asBool() const;

    // Lenient vectors: a map reads the keys "X", "Y", "Z", "W"; an array reads its first elements; a
    // FLOAT or INTEGER fills every component; anything else gives zeros.
    explicit operator FloatVec2() const;
    explicit operator FloatVec3() const;
    explicit operator FloatVec4() const;

    // A copy of the top level of the map without entries holding an empty map, array or string.
    static Map removeEmptyValues(const Map& map);

  private:
    // Alternatives in the order of Type. The containers hold the still-incomplete node type directly
    // (std::vector allows it; libstdc++'s std::map does too), so a node needs no extra allocation and
    // moves without throwing.
    using Storage =
        boost::variant<boost::blank, Map, Array, double, long long, unsigned long long, std::string>;
    // Sets the counts from the children's own: called once by the constructors that take a container.
    void countChildren();
    // Sets the count of a string node.
    void countText();

    Storage storage_;
    std::uint32_t nodeCount_ = 1;
    std::uint32_t depth_ = 0;
};

} // namespace kelvo::engine
