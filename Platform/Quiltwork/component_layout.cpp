#include "Quiltwork/component_layout.h"

#include "Quiltwork/class_name.h"
#include "Quiltwork/component.h"

#include <charconv>
#include <utility>

namespace kelvo::quiltwork {

namespace {

const std::vector<QWComponentLayoutChild> kNoChildren;

void appendNumber(std::string& text, double value) {
    char buffer[32];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, result.ptr);
}

void describe(const QWComponentLayout& layout, QWPoint position, int depth, std::string& text) {
    text.append(static_cast<std::size_t>(depth) * 2, ' ');
    if (const QWComponent* component = layout.component().get()) {
        text += detail::shortClassName(typeid(*component));
    } else {
        text += "(none)";
    }
    text += " at ";
    appendNumber(text, position.x);
    text += ',';
    appendNumber(text, position.y);
    text += " size ";
    appendNumber(text, layout.size().width);
    text += 'x';
    appendNumber(text, layout.size().height);
    if (layout.insets() != QWEdgeInsets{}) {
        text += " insets ";
        appendNumber(text, layout.insets().top);
        text += ',';
        appendNumber(text, layout.insets().left);
        text += ',';
        appendNumber(text, layout.insets().bottom);
        text += ',';
        appendNumber(text, layout.insets().right);
    }
    text += '\n';
    for (const QWComponentLayoutChild& child : layout.children()) {
        describe(child.layout, child.position, depth + 1, text);
    }
}

} // namespace

QWComponentLayout::QWComponentLayout(QWComponentRef component, QWSize size)
    : component_(std::move(component)), size_(size) {}

QWComponentLayout::QWComponentLayout(QWComponentRef component, QWSize size,
                                     std::vector<QWComponentLayoutChild> children, QWEdgeInsets insets)
    : component_(std::move(component)), size_(size), insets_(insets) {
    if (!children.empty()) {
        children_ = std::make_shared<const std::vector<QWComponentLayoutChild>>(std::move(children));
    }
}

const std::vector<QWComponentLayoutChild>& QWComponentLayout::children() const {
    return children_ ? *children_ : kNoChildren;
}

QWComponentLayout QWComponentLayout::withSize(QWSize size) const {
    QWComponentLayout layout = *this;
    layout.size_ = size;
    return layout;
}

bool QWComponentLayout::operator==(const QWComponentLayout& other) const {
    return component_ == other.component_ && size_ == other.size_ && insets_ == other.insets_ &&
           (children_ == other.children_ || children() == other.children());
}

std::string QWComponentLayout::description() const {
    std::string text;
    describe(*this, QWPoint{}, 0, text);
    return text;
}

} // namespace kelvo::quiltwork
