#include "Quiltwork/component_context.h"

#include <unordered_map>
#include <utility>

namespace kelvo::quiltwork::detail {

namespace {

std::unordered_map<std::type_index, std::shared_ptr<void>>& store() {
    thread_local std::unordered_map<std::type_index, std::shared_ptr<void>> objects;
    return objects;
}

} // namespace

ContextEntry::ContextEntry(std::type_index type, std::shared_ptr<void> object) : type_(type) {
    auto& objects = store();
    const auto found = objects.find(type);
    hadPrevious_ = found != objects.end();
    if (hadPrevious_) {
        previous_ = std::exchange(found->second, std::move(object));
    } else {
        objects.emplace(type, std::move(object));
    }
}

ContextEntry::~ContextEntry() {
    auto& objects = store();
    if (hadPrevious_) {
        objects[type_] = std::move(previous_);
    } else {
        objects.erase(type_);
    }
}

std::shared_ptr<void> ContextEntry::get(std::type_index type) {
    const auto& objects = store();
    const auto found = objects.find(type);
    return found != objects.end() ? found->second : nullptr;
}

} // namespace kelvo::quiltwork::detail
