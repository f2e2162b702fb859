#include "Viewforge/particles.h"

#include "Viewforge/layer_tree.h"

#include "Wire/renderer_records.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelvo::viewforge {

namespace {

constexpr double kLongestStep = 0.25;
constexpr double kLongestLifetime = 600.0;

// splitmix64: small, fast and good enough for where particles go.
std::uint64_t nextRandom(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Uniform in [0, 1).
double unit(std::uint64_t& state) {
    return static_cast<double>(nextRandom(state) >> 11) * (1.0 / 9007199254740992.0);
}

double clampUnit(double value) {
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

double finiteOr(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

} // namespace

void KRParticleSystems::advance(const KRLayerTree& tree, double seconds) {
    const double step = std::isfinite(seconds) ? std::clamp(seconds, 0.0, kLongestStep) : 0.0;
    // Without emitters in the tree, every system goes.
    if (!tree.mayHold(engine::RenderLayerType::Particle)) {
        emitters_.clear();
        return;
    }
    for (auto& [key, emitter] : emitters_) {
        emitter.seen = false;
    }
    for (const KRLayerTree::Node& node : tree.nodes()) {
        const engine::RenderLayer& layer = *node.layer;
        if (node.role == KRLayerTree::Role::Screen || layer.type != engine::RenderLayerType::Particle ||
            !layer.particles) {
            continue;
        }
        const auto key = std::make_pair(layer.id, layer.loopIndex);
        auto found = emitters_.find(key);
        if (found == emitters_.end()) {
            found = emitters_.emplace(key, Emitter{}).first;
            found->second.random = layer.id * 0x9E3779B97F4A7C15ULL ^ (layer.loopIndex + 1);
        }
        Emitter& emitter = found->second;
        if (emitter.seen) {
            continue; // another node of the same instance
        }
        emitter.seen = true;
        const engine::ParticleLayer& settings = *layer.particles;

        // Age, move and change the living.
        const double ax = finiteOr(settings.acceleration.x, 0.0);
        const double ay = finiteOr(settings.acceleration.y, 0.0);
        for (Particle& particle : emitter.particles) {
            particle.age += step;
            particle.vx += ax * step;
            particle.vy += ay * step;
            particle.x += particle.vx * step;
            particle.y += particle.vy * step;
            particle.red = clampUnit(particle.red + finiteOr(settings.colorChange.x, 0.0) * step);
            particle.green = clampUnit(particle.green + finiteOr(settings.colorChange.y, 0.0) * step);
            particle.blue = clampUnit(particle.blue + finiteOr(settings.colorChange.z, 0.0) * step);
            particle.alpha = clampUnit(particle.alpha + finiteOr(settings.colorChange.w, 0.0) * step);
            particle.scale = std::max(0.0, particle.scale + finiteOr(settings.sizeDelta, 0.0) * step);
        }
        std::erase_if(emitter.particles, [](const Particle& particle) { return particle.age >= particle.lifetime; });

        // Births.
        const double lifetime = std::clamp(finiteOr(settings.lifetime, 0.0), 0.0, kLongestLifetime);
        const double rate = std::max(0.0, finiteOr(settings.birthrate, 0.0));
        emitter.births += rate * step;
        const double owed = std::floor(emitter.births);
        emitter.births -= owed;
        if (lifetime <= 0.0) {
            continue;
        }
        const std::size_t room = kKRMaxParticles - std::min(kKRMaxParticles, emitter.particles.size());
        const auto count = static_cast<std::size_t>(std::min(owed, static_cast<double>(room)));
        for (std::size_t i = 0; i < count; ++i) {
            const double degrees = finiteOr(settings.angle, 0.0) +
                                   finiteOr(settings.angleRange, 0.0) * (unit(emitter.random) - 0.5);
            const double speed = finiteOr(settings.velocity, 0.0) +
                                 finiteOr(settings.velocityVariance, 0.0) * (2.0 * unit(emitter.random) - 1.0);
            const double radians = degrees * (std::numbers::pi / 180.0);
            Particle particle;
            particle.vx = speed * std::cos(radians);
            particle.vy = -speed * std::sin(radians);
            particle.lifetime = lifetime;
            particle.red = clampUnit(layer.foregroundColor.x);
            particle.green = clampUnit(layer.foregroundColor.y);
            particle.blue = clampUnit(layer.foregroundColor.z);
            particle.alpha = clampUnit(layer.foregroundColor.w);
            emitter.particles.push_back(particle);
        }
    }
    std::erase_if(emitters_, [](const auto& item) { return !item.second.seen; });
}

const std::vector<KRParticleSystems::Particle>& KRParticleSystems::particles(std::uint64_t layerId,
                                                                           std::uint64_t loopIndex) const {
    static const std::vector<Particle> none;
    const auto found = emitters_.find({layerId, loopIndex});
    return found != emitters_.end() ? found->second.particles : none;
}

} // namespace kelvo::viewforge
