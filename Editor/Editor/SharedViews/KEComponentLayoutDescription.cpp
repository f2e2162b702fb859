#include "SharedViews/KEComponentLayoutDescription.h"

#include "Quiltwork/class_name.h"
#include "Quiltwork/component.h"

#include <typeinfo>

using namespace kelvo::quiltwork;

namespace {

std::string describeComponent(const QWComponentRef& component) {
    if (!component) {
        return "<(null)>";
    }
    std::string text = "<";
    text += kelvo::quiltwork::detail::shortClassName(typeid(*component));
    if (const auto* withPath = dynamic_cast<const KEComponentLayoutPath*>(component.get())) {
        text += ' ';
        text += withPath->layoutDescriptionPath();
    }
    text += '>';
    return text;
}

void describe(const QWComponentLayout& layout, const std::string& indent, std::string& text) {
    text += indent + describeComponent(layout.component()) + "\n";
    for (const QWComponentLayoutChild& child : layout.children()) {
        const auto* host = dynamic_cast<const KEComponentLayoutNestedHost*>(child.layout.component().get());
        if (host == nullptr) {
            describe(child.layout, indent + "  ", text);
        } else if (host->hasNestedController()) {
            describe(child.layout, indent + "  ", text);
            describe(host->nestedLayout(), indent + "   |", text);
        } else {
            text += indent + describeComponent(child.layout.component()) + "\n" + indent + "  ... \n";
        }
    }
}

} // namespace

std::string debugDescribeComponentLayout(const QWComponentLayout& layout) {
    std::string text;
    describe(layout, "", text);
    return text;
}
