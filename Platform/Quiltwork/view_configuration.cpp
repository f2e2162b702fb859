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
    if (&other == this) {
        return;
    }
    // Only the entries added are copied, each an identifier with its applicators; `other` holds each
    // identifier once, so only the own entries need looking through.
    const std::size_t own = entries_.size();
    entries_.reserve(own + other.entries_.size());
    for (const Entry& entry : other.entries_) {
        const auto ownEnd = entries_.begin() + static_cast<std::ptrdiff_t>(own);
        if (std::none_of(entries_.begin(), ownEnd,
                         [&](const Entry& mine) { return mine.first == entry.first; })) {
            entries_.push_back(entry);
        }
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
