// debugDescribeComponentLayout: a laid-out component tree as indented text, one component per line, for
// debugging. A component that hosts a tree of its own (a port value editor's host) shows that tree below
// its own subtree, marked with a bar; a component that has a path shows it beside its class.

#pragma once

#include "Quiltwork/component_layout.h"

#include <string>

// Components that host a separately laid-out tree.
class KEComponentLayoutNestedHost {
  public:
    virtual ~KEComponentLayoutNestedHost() = default;
    // Whether the host has a controller, which holds the nested tree.
    virtual bool hasNestedController() const = 0;
    // The nested tree's current layout (only asked when there is a controller).
    virtual kelvo::quiltwork::QWComponentLayout nestedLayout() const = 0;
};

// Components known by a path (the address of the value they show), described beside their class.
class KEComponentLayoutPath {
  public:
    virtual ~KEComponentLayoutPath() = default;
    virtual std::string layoutDescriptionPath() const = 0;
};

std::string debugDescribeComponentLayout(const kelvo::quiltwork::QWComponentLayout& layout);
