#include "Paneware/KEResponderChain.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <map>
#include <vector>

namespace {

TEST(KEResponderChain, AWidgetsChainRunsUpItsParentsToItsWindow) {
    QWidget window;
    QWidget pane(&window);
    QWidget button(&pane);
    EXPECT_EQ(ke_responderChain(&button), (std::vector<QObject*>{&button, &pane, &window}));
    EXPECT_EQ(ke_responderChain(&window), std::vector<QObject*>{&window})
        << "a view without a next responder";
    EXPECT_TRUE(ke_responderChain(nullptr).empty());

    QObject owner;
    QObject controller(&owner);
    EXPECT_EQ(ke_responderChain(&controller), (std::vector<QObject*>{&controller, &owner}));
}

TEST(KEResponderChain, AChainOfItsOwnStopsAtTheFirstRepeat) {
    struct Node {
        int id;
    };
    Node a{1}, b{2}, c{3};
    const std::map<Node*, Node*> next{{&a, &b}, {&b, &c}, {&c, &b}};
    const auto chain = KEResponderChainOf(&a, [&next](Node* node) { return next.at(node); });
    EXPECT_EQ(chain, (std::vector<Node*>{&a, &b, &c}));
}

} // namespace
