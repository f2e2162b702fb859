// KRParticleSystems: the particles of every particle-system layer instance, kept from frame to frame.
//
// The engine only describes an emitter; the renderer runs it. Each frame every emitter of the tree is
// advanced by the time that passed: particles age, move by their velocity, speed up by the emitter's
// acceleration, change colour by its colour change and size by its size delta per second, and die at
// the end of their lifetime; new ones are born at the birth rate, at the emitter (the middle of the
// layer), moving at the velocity plus or minus the variance, in the direction Angle (degrees, counted
// anticlockwise from +x, so 90 is up) plus or minus half the angle range. They start with the layer's
// colour at their natural size; the layer's own scale and transform apply to the whole system.
//
// Chance comes from a generator seeded by the layer's id and loop index, so the same frames give the
// same particles on every run. An emitter keeps at most kKRMaxParticles particles.

#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace kelvo::viewforge {

class KRLayerTree;

inline constexpr std::size_t kKRMaxParticles = 5000;

class KRParticleSystems {
  public:
    struct Particle {
        double x = 0.0; // from the emitter, in the layer's content points
        double y = 0.0;
        double vx = 0.0; // points per second
        double vy = 0.0;
        double age = 0.0; // seconds
        double lifetime = 0.0;
        double red = 1.0, green = 1.0, blue = 1.0, alpha = 1.0;
        double scale = 1.0;
    };

    // Advances the emitters of the tree's particle layers by `seconds` (at most a quarter of a second is
    // taken at once) and forgets emitters that are no longer in the tree.
    void advance(const KRLayerTree& tree, double seconds);

    // The live particles of one layer instance; empty when it has none.
    const std::vector<Particle>& particles(std::uint64_t layerId, std::uint64_t loopIndex) const;

  private:
    struct Emitter {
        std::vector<Particle> particles;
        double births = 0.0; // particles owed, below 1
        std::uint64_t random = 0;
        bool seen = false;
    };

    std::map<std::pair<std::uint64_t, std::uint64_t>, Emitter> emitters_;
};

} // namespace kelvo::viewforge
