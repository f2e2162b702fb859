// Scenes of 1,000 layers for the renderer's benchmarks, on a 375 × 667 point screen: rectangles scattered
// over the screen (some turned), stroked circles, text labels, and the mixed scene of all three with a tenth
// of the layers in half-transparent groups. The same scenes every time.

#pragma once

#include "Base/path.h"
#include "Wire/renderer_records.h"

#include <memory>
#include <string>

namespace kelvo::viewforge::bench {

using engine::RenderLayerHierarchy;
using engine::RenderLayerType;

inline constexpr int kLayers = 1000;
inline constexpr double kScreenWidth = 375.0;
inline constexpr double kScreenHeight = 667.0;
inline constexpr double kScale = 2.0;

// A scattering that repeats exactly: the i-th of n points over the screen.
inline engine::FloatVec3 spot(int i) {
    return {static_cast<double>((i * 97) % 335) - 167.0, static_cast<double>((i * 53) % 627) - 313.0, 0.0};
}

inline engine::FloatVec4 colour(int i) {
    return {0.2 + 0.6 * ((i * 7) % 10) / 10.0, 0.2 + 0.6 * ((i * 3) % 10) / 10.0, 0.2 + 0.6 * (i % 10) / 10.0,
            1.0};
}

inline RenderLayerHierarchy rectangle(int i) {
    RenderLayerHierarchy node;
    node.layer.id = static_cast<std::uint64_t>(i + 1);
    node.layer.loopCount = 1;
    node.layer.position = spot(i);
    node.layer.size = {40.0, 24.0};
    node.layer.backgroundColor = colour(i);
    if (i % 5 == 0) {
        node.layer.rotation.z = 15.0 * (i % 7);
    }
    return node;
}

inline RenderLayerHierarchy shapeLayer(int i) {
    RenderLayerHierarchy node = rectangle(i);
    node.layer.type = RenderLayerType::Shape;
    engine::PathBuilder builder;
    builder.circle({0.0, 0.0}, 14.0);
    node.layer.path = builder.build();
    node.layer.foregroundColor = colour(i + 3);
    engine::StrokeSettings stroke;
    stroke.color = {1.0, 1.0, 1.0, 1.0};
    stroke.width = 2.0;
    stroke.end = 1.0;
    node.layer.stroke = stroke;
    return node;
}

inline RenderLayerHierarchy label(int i) {
    RenderLayerHierarchy node = rectangle(i);
    node.layer.type = RenderLayerType::Text;
    node.layer.backgroundColor = {0.0, 0.0, 0.0, 0.0};
    node.layer.size = {80.0, 20.0};
    node.layer.foregroundColor = {1.0, 1.0, 1.0, 1.0};
    engine::TextSettings text;
    text.text = "Label " + std::to_string(i);
    text.fontSize = 13.0;
    node.layer.text = text;
    return node;
}

// 1,000 layers made by one of the makers above.
inline std::shared_ptr<const RenderLayerHierarchy> allOf(RenderLayerHierarchy (*make)(int)) {
    auto root = std::make_shared<RenderLayerHierarchy>();
    for (int i = 0; i < kLayers; ++i) {
        root->sublayers.push_back(make(i));
    }
    return root;
}

inline std::shared_ptr<const RenderLayerHierarchy> mixed() {
    auto root = std::make_shared<RenderLayerHierarchy>();
    int made = 0;
    while (made < kLayers) {
        if (made % 100 == 0) {
            // A half-transparent group of nine layers.
            RenderLayerHierarchy group = rectangle(made);
            group.layer.size = {120.0, 120.0};
            group.layer.opacity = 0.5;
            ++made;
            for (int child = 0; child < 9 && made < kLayers; ++child, ++made) {
                RenderLayerHierarchy inner = rectangle(made);
                inner.layer.position = {(child % 3) * 40.0 - 40.0, (child / 3) * 40.0 - 40.0, 0.0};
                group.sublayers.push_back(inner);
            }
            root->sublayers.push_back(group);
            continue;
        }
        switch (made % 3) {
        case 0:
            root->sublayers.push_back(rectangle(made));
            break;
        case 1:
            root->sublayers.push_back(shapeLayer(made));
            break;
        default:
            root->sublayers.push_back(label(made));
            break;
        }
        ++made;
    }
    return root;
}

} // namespace kelvo::viewforge::bench
