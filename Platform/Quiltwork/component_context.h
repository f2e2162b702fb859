// QWComponentContext: objects that parents hand to every component built beneath them without passing them
// through each factory (a surface's props, its port values manager, a formatter...).
//
// A context object is stored under its class for as long as the QWComponentContext that stores it lives,
// which a factory keeps open while it builds its children; QWComponentContext<T>::get() answers the object
// most recently stored under T that is still stored, or null. Storing null under a class hides an outer
// object of that class. Main thread only (the store belongs to the thread).

#pragma once

#include <memory>
#include <type_traits>
#include <typeindex>

namespace kelvo::quiltwork {

namespace detail {

class ContextEntry {
  public:
    ContextEntry(std::type_index type, std::shared_ptr<void> object);
    ~ContextEntry();
    ContextEntry(const ContextEntry&) = delete;
    ContextEntry& operator=(const ContextEntry&) = delete;

    static std::shared_ptr<void> get(std::type_index type);

  private:
    std::type_index type_;
    std::shared_ptr<void> previous_;
    bool hadPrevious_;
};

} // namespace detail

template <class T> class QWComponentContext {
  public:
    explicit QWComponentContext(std::shared_ptr<T> object)
        : entry_(typeid(T), std::const_pointer_cast<std::remove_const_t<T>>(std::move(object))) {}

    static std::shared_ptr<T> get() {
        return std::static_pointer_cast<std::remove_const_t<T>>(detail::ContextEntry::get(typeid(T)));
    }

  private:
    detail::ContextEntry entry_;
};

} // namespace kelvo::quiltwork
