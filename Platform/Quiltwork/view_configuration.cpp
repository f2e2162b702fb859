#include "Quiltwork/view_configuration.h"

#include <algorithm>

namespace kelvo::quiltwork {

QWViewAttributeValueMap::QWViewAttributeValueMap(std::initializer_list<Entry> entries) {
    for (const Entry& entry : entries) {
        set(entry.first, entry.second);
    }
}

void QWViewAttributeValueMap::set(QWViewAttribute attribute, QWAttributeValue value) {
    for (Entry& entry : entries_) {
        if (entry.first == attribute) {
            entry = {std::move(attribute), std::move(value)};
            return;
        }
    }
    entries_.emplace_back(std::move(attribute), std::move(value));
}

bool QWViewAttributeValueMap::setIfAbsent(QWViewAttribute attribute, QWAttributeValue value) {
    if (contains(attribute.identifier())) {
        return false;
    }
    entries_.emplace_back(std::move(attribute), std::move(value));
    return true;
}

bool QWViewAttributeValueMap::erase(const std::string& identifier) {
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
        return entry.first.identifier() == identifier;
    });
    if (found == entries_.end()) {
        return false;
    }
    entries_.erase(found);
    return true;
}

void QWViewAttributeValueMap::addMissing(const QWViewAttributeValueMap& other) {
    for (const Entry& entry : other.entries_) {
        setIfAbsent(entry.first, entry.second);
    }
}

const QWAttributeValue* QWViewAttributeValueMap::find(const std::string& identifier) const {
    for (const Entry& entry : entries_) {
        if (entry.first.identifier() == identifier) {
            return &entry.second;
        }
    }
    return nullptr;
}

bool QWViewAttributeValueMap::operator==(const QWViewAttributeValueMap& other) const {
    return entries_ == other.entries_;
}

} // namespace kelvo::quiltwork
