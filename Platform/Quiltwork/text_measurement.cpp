#include "Quiltwork/text_measurement.h"

#include "Letterset/text_builder.h"

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace kelvo::quiltwork {

namespace {

using letterset::KTSize;
using letterset::KTTextBuilder;

struct Key {
    std::string text;
    QWFont font;
    double wrapWidth; // 0: no wrapping

    bool operator==(const Key&) const = default;
};

struct KeyHash {
    std::size_t operator()(const Key& key) const {
        std::size_t hash = std::hash<std::string>{}(key.text);
        const auto mix = [&hash](std::size_t value) {
            hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
        };
        mix(key.font.name ? std::hash<std::string>{}(*key.font.name) : 0);
        mix(std::hash<double>{}(key.font.pointSize));
        mix(key.font.weight ? std::hash<int>{}(*key.font.weight) + 1 : 0);
        mix(std::hash<double>{}(key.wrapWidth));
        return hash;
    }
};

// Enough for every label of a large screen; the cache starts over when it is full.
constexpr std::size_t kCacheCapacity = 8192;

class Measurer {
  public:
    KTSize measure(std::string_view text, const QWFont& font, double wrapWidth) {
        Key key{std::string(text), font, wrapWidth};
        if (const auto found = cache_.find(key); found != cache_.end()) {
            return found->second;
        }
        const KTSize size = measureAnew(key);
        if (cache_.size() >= kCacheCapacity) {
            cache_.clear();
        }
        cache_.emplace(std::move(key), size);
        return size;
    }

  private:
    KTSize measureAnew(const Key& key) {
        if (!builder_) {
            builder_ = KTTextBuilder::create();
            if (!builder_) {
                return {};
            }
        }
        builder_->setText(key.text);
        builder_->setFontName(key.font.name);
        builder_->setFontWeight(key.font.weight);
        builder_->setFontSize(key.font.pointSize);
        const letterset::KTRect rect = builder_->boundingRectWithSize({key.wrapWidth, 0.0});
        return {rect.width, rect.height};
    }

    std::shared_ptr<KTTextBuilder> builder_;
    std::unordered_map<Key, KTSize, KeyHash> cache_;
};

Measurer& threadMeasurer() {
    thread_local Measurer measurer;
    return measurer;
}

bool wraps(QWLineBreakMode mode) {
    return mode == QWLineBreakMode::WordWrapping || mode == QWLineBreakMode::CharWrapping;
}

} // namespace

QWRect qwm_boundingRectWithSize(std::string_view text, QWSize size, std::uint32_t options, const QWFont& font,
                                QWLineBreakMode lineBreakMode) {
    if (text.empty()) {
        return {};
    }
    Measurer& measurer = threadMeasurer();
    KTSize measured = measurer.measure(text, font, 0.0);
    const bool wrapping = (options & QWStringDrawingUsesLineFragmentOrigin) != 0 && wraps(lineBreakMode) &&
                          std::isfinite(size.width) && size.width > 0.0;
    // A text that fits on its lines unwrapped measures the same in any wider box.
    if (wrapping && measured.width > size.width) {
        measured = measurer.measure(text, font, size.width);
    }
    return QWRect{{}, {measured.width, measured.height}};
}

} // namespace kelvo::quiltwork
