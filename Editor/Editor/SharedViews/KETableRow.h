// Building blocks for tables in editor screens: KETableRow, the immutable model of one row, and
// KETableViewToolbarComponent, the strip of image buttons under a table (add, remove...), each enabled or
// not and sending its own action when clicked. Main thread only.

#pragma once

#include "Quiltwork/component_attributes.h"
#include "Quiltwork/composite_component.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KETableRow;
using KETableRowRef = std::shared_ptr<const KETableRow>;

class KETableRow final {
  public:
    // A new row each time, even from equal values.
    static KETableRowRef rowWithTitle(std::string title, std::string identifier,
                                      std::shared_ptr<const void> representedObject, std::uint64_t index);

    const std::string& title() const { return title_; }
    const std::string& identifier() const { return identifier_; }
    std::uint64_t index() const { return index_; }
    // The model object behind the row, if any.
    const std::shared_ptr<const void>& representedObject() const { return representedObject_; }

    KETableRow(std::string title, std::string identifier, std::shared_ptr<const void> representedObject,
               std::uint64_t index)
        : title_(std::move(title)), identifier_(std::move(identifier)),
          representedObject_(std::move(representedObject)), index_(index) {}

  private:
    std::string title_;
    std::string identifier_;
    std::shared_ptr<const void> representedObject_;
    std::uint64_t index_;
};

struct KETableViewToolbarItem {
    std::shared_ptr<const void> object{}; // the owner's; the toolbar does not read it
    kelvo::quiltwork::QWImageRef image{};
    bool enabled = true;
    kelvo::quiltwork::QWComponentAction action{};
};

class KETableViewToolbarComponent : public kelvo::quiltwork::QWCompositeComponent {
  public:
    // Borderless image buttons packed from the left at their natural widths.
    static std::shared_ptr<const KETableViewToolbarComponent>
    newWithView(kelvo::quiltwork::QWComponentViewConfiguration view, const std::vector<KETableViewToolbarItem>& items,
                const kelvo::quiltwork::QWComponentSize& size);

    // The images of the usual buttons: a plus that adds a row and a minus that removes the selected one,
    // 16 by 16 points, drawn dark on clear (the button dims them while disabled). The same handle each time.
    static const kelvo::quiltwork::QWImageRef& addImage();
    static const kelvo::quiltwork::QWImageRef& removeImage();

    KETableViewToolbarComponent(kelvo::quiltwork::QWComponentViewConfiguration view,
                                kelvo::quiltwork::QWComponentRef child);
};
