// The layout description: one line per component, indented by depth, with nested trees of hosts.

#include "SharedViews/KEComponentLayoutDescription.h"

#include "Quiltwork/component.h"
#include "Quiltwork/composite_component.h"

#include <gtest/gtest.h>

using namespace kelvo::quiltwork;

namespace {

class Leaf : public QWComponent {
  public:
    static QWComponentRef make() { return QWComponentRef(new Leaf); }

  private:
    Leaf() : QWComponent({}, {}) {}
};

class Named : public QWComponent, public KEComponentLayoutPath {
  public:
    static QWComponentRef make() { return QWComponentRef(new Named); }
    std::string layoutDescriptionPath() const override { return "layer.opacity"; }

  private:
    Named() : QWComponent({}, {}) {}
};

class Host : public QWComponent, public KEComponentLayoutNestedHost {
  public:
    static QWComponentRef make(bool controller, QWComponentLayout nested) {
        return QWComponentRef(new Host(controller, std::move(nested)));
    }
    bool hasNestedController() const override { return controller_; }
    QWComponentLayout nestedLayout() const override { return nested_; }

  private:
    Host(bool controller, QWComponentLayout nested)
        : QWComponent({}, {}), controller_(controller), nested_(std::move(nested)) {}
    bool controller_;
    QWComponentLayout nested_;
};

TEST(ComponentLayoutDescription, ALayoutWithoutChildrenIsOneLine) {
    EXPECT_EQ(debugDescribeComponentLayout(QWComponentLayout(Leaf::make(), {10, 10})), "<Leaf>\n");
    EXPECT_EQ(debugDescribeComponentLayout(QWComponentLayout(Named::make(), {10, 10})), "<Named layer.opacity>\n");
}

TEST(ComponentLayoutDescription, ChildrenAreIndentedAndHostsShowTheirNestedTrees) {
    const QWComponentLayout nested(Leaf::make(), {1, 1}, {{{0, 0}, QWComponentLayout(Named::make(), {1, 1})}});
    const QWComponentLayout layout(
        Leaf::make(), {10, 10},
        {{{0, 0}, QWComponentLayout(Leaf::make(), {1, 1}, {{{0, 0}, QWComponentLayout(Leaf::make(), {1, 1})}})},
         {{0, 1}, QWComponentLayout(Host::make(true, nested), {1, 1})},
         {{0, 2}, QWComponentLayout(Host::make(false, nested), {1, 1})}});
    EXPECT_EQ(debugDescribeComponentLayout(layout), "<Leaf>\n"
                                                    "  <Leaf>\n"
                                                    "    <Leaf>\n"
                                                    "  <Host>\n"
                                                    "   |<Leaf>\n"
                                                    "   |  <Named layer.opacity>\n"
                                                    "<Host>\n"
                                                    "  ... \n");
}

} // namespace
