// A view attribute of a given view class with a typed value, for the panel's own views: the applicator
// finds the view's class and hands it the value. Numbers, flags, strings and colours are compared by value
// between mounts; any other type travels shared and is applied again on every mount that gives a new
// object.

#pragma once

#include "Quiltwork/view_configuration.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

template <class View, class T>
kelvo::quiltwork::QWViewAttributeValueMap::Entry KETypedViewAttribute(std::string identifier, T value,
                                                                     void (*apply)(View& view, const T& value)) {
    using namespace kelvo::quiltwork;
    constexpr bool direct = std::is_same_v<T, bool> || std::is_same_v<T, double> ||
                            std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::string> ||
                            std::is_same_v<T, QWColor>;
    QWAttributeValue stored;
    if constexpr (direct) {
        stored = value;
    } else {
        stored = QWOpaqueValue(std::make_shared<const T>(std::move(value)));
    }
    QWViewAttribute attribute(std::move(identifier), [apply](QWidget* widget, const QWAttributeValue& given) {
        auto* view = dynamic_cast<View*>(widget);
        if (view == nullptr) {
            return;
        }
        if constexpr (direct) {
            if (const T* typed = std::get_if<T>(&given)) {
                apply(*view, *typed);
            }
        } else if (const auto* opaque = std::get_if<QWOpaqueValue>(&given); opaque != nullptr && *opaque) {
            apply(*view, *static_cast<const T*>(opaque->get()));
        }
    });
    return {std::move(attribute), std::move(stored)};
}
