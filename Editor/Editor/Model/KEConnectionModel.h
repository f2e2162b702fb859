// KEConnectionModel: a connection from output port fromPort of patch fromPatch to input port toPort of
// patch toPatch. The connections of a patch join its subpatches with each other and, inside a group, with
// the group's own ports (an end whose patch is the group itself). A small immutable value: equal when all
// four identifiers are equal, hashed by their XOR.

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class KEConnectionModel {
  public:
    // Arguments in the order from port, from patch, to port, to patch.
    static constexpr KEConnectionModel modelWithFromPortIdentifier(std::uint64_t fromPort,
                                                                   std::uint64_t fromPatch,
                                                                   std::uint64_t toPort,
                                                                   std::uint64_t toPatch) {
        return KEConnectionModel(fromPatch, toPatch, fromPort, toPort);
    }

    // One identifier per process, made on first use, that stands for the mouse location as the loose end
    // of a connection being dragged.
    static std::uint64_t draggingLocationIdentifier();

    constexpr std::uint64_t fromPatch() const { return fromPatch_; }
    constexpr std::uint64_t toPatch() const { return toPatch_; }
    constexpr std::uint64_t fromPort() const { return fromPort_; }
    constexpr std::uint64_t toPort() const { return toPort_; }

    bool operator==(const KEConnectionModel&) const = default;
    constexpr std::size_t hash() const {
        return static_cast<std::size_t>(fromPatch_ ^ toPatch_ ^ fromPort_ ^ toPort_);
    }

    // "<KEConnectionModel 0x... from:patch.port to:patch.port>".
    std::string debugDescription() const;

  private:
    constexpr KEConnectionModel(std::uint64_t fromPatch, std::uint64_t toPatch, std::uint64_t fromPort,
                                std::uint64_t toPort)
        : fromPatch_(fromPatch), toPatch_(toPatch), fromPort_(fromPort), toPort_(toPort) {}

    std::uint64_t fromPatch_;
    std::uint64_t toPatch_;
    std::uint64_t fromPort_;
    std::uint64_t toPort_;
};

struct KEConnectionModelHash {
    std::size_t operator()(const KEConnectionModel& connection) const { return connection.hash(); }
};
