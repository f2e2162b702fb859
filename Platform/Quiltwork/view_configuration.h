// The view configuration of a component: which view shows it (a view class) and how that view is set up
// (view attributes with their values). Components only describe their views; the mounting layer makes the
// views from the factories, reuses a view for a component of the same view class at the same place, and
// applies the attributes.
//
// Nothing here includes the toolkit: a view factory is an opaque function that answers a new widget, and
// an applicator an opaque function that sets one attribute on a widget.

#pragma once

#include "Quiltwork/drawing_values.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

class QWidget;

namespace kelvo::quiltwork {

using QWViewFactory = std::function<QWidget*()>;

// A kind of view, known by its identifier: two view classes are the same when their identifiers are. A
// view class without a factory names one of the stock views that the mounting layer itself makes (the
// text label, button and image views of the stock components). The default view class is no view at all:
// a component without a view lays out its children but shows nothing of its own.
class QWViewClass {
  public:
    QWViewClass() = default;
    explicit QWViewClass(std::string identifier, QWViewFactory factory = {})
        : identifier_(std::move(identifier)), factory_(std::move(factory)) {}

    bool hasView() const { return !identifier_.empty(); }
    const std::string& identifier() const { return identifier_; }
    const QWViewFactory& factory() const { return factory_; }

    bool operator==(const QWViewClass& other) const { return identifier_ == other.identifier_; }

  private:
    std::string identifier_;
    QWViewFactory factory_;
};

// An object value handed to a view as it is (a formatter, an attributed title, an action's target...):
// compared by identity.
using QWOpaqueValue = std::shared_ptr<const void>;

using QWAttributeValue = std::variant<std::monostate, bool, std::int64_t, double, std::string, QWColor,
                                      QWFont, QWImageRef, QWOpaqueValue>;

// Sets one attribute's value on a mounted widget.
using QWViewAttributeApplicator = std::function<void(QWidget*, const QWAttributeValue&)>;
// Takes an attribute off a widget that is reused for a component without it (the value is the one last
// applied).
using QWViewAttributeUnapplicator = std::function<void(QWidget*, const QWAttributeValue&)>;

// One settable aspect of a view, known by its identifier: a setter name such as "setEnabled:", which the
// mounting layer applies itself (and puts back to the view's own value when a reused view no longer gets
// it), or a custom identifier that comes with its own applicator and, optionally, an unapplicator. Two
// attributes are the same when their identifiers are, so a map holds one value per identifier.
class QWViewAttribute {
  public:
    explicit QWViewAttribute(std::string identifier, QWViewAttributeApplicator applicator = {},
                             QWViewAttributeUnapplicator unapplicator = {})
        : identifier_(std::move(identifier)), applicator_(std::move(applicator)),
          unapplicator_(std::move(unapplicator)) {}

    const std::string& identifier() const { return identifier_; }
    const QWViewAttributeApplicator& applicator() const { return applicator_; }
    const QWViewAttributeUnapplicator& unapplicator() const { return unapplicator_; }

    bool operator==(const QWViewAttribute& other) const { return identifier_ == other.identifier_; }

  private:
    std::string identifier_;
    QWViewAttributeApplicator applicator_;
    QWViewAttributeUnapplicator unapplicator_;
};

// Attributes with their values, one value per attribute, in the order they were first set (the order in
// which they are applied).
class QWViewAttributeValueMap {
  public:
    using Entry = std::pair<QWViewAttribute, QWAttributeValue>;

    QWViewAttributeValueMap() = default;
    QWViewAttributeValueMap(std::initializer_list<Entry> entries);

    // Sets the value, replacing the value of an attribute with the same identifier (which keeps its place).
    void set(QWViewAttribute attribute, QWAttributeValue value);
    // Sets the value only when no attribute with the same identifier is there; true when it was added.
    bool setIfAbsent(QWViewAttribute attribute, QWAttributeValue value);
    // Removes the attribute with this identifier; true when there was one.
    bool erase(const std::string& identifier);
    // Every attribute of `other` whose identifier this map does not hold yet is added, after the own ones:
    // this map's values win.
    void addMissing(const QWViewAttributeValueMap& other);

    // The value of the attribute with this identifier, or null.
    const QWAttributeValue* find(const std::string& identifier) const;
    bool contains(const std::string& identifier) const { return find(identifier) != nullptr; }

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }

    // The same identifiers in the same order with equal values.
    bool operator==(const QWViewAttributeValueMap& other) const;

  private:
    std::vector<Entry> entries_;
};

struct QWComponentViewConfiguration {
    QWViewClass viewClass;
    QWViewAttributeValueMap attributes;

    // No view: what layout components and composites without a view of their own use.
    static QWComponentViewConfiguration none() { return {}; }

    bool hasView() const { return viewClass.hasView(); }
};

} // namespace kelvo::quiltwork
