#include "Paneware/KEResponderChain.h"

#include "Quiltwork/responder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <map>
#include <vector>

using kelvo::quiltwork::QWResponder;
using kelvo::quiltwork::QWResponderRef;

namespace {

TEST(KEResponderChain, AWidgetsChainRunsUpItsParentsToItsWindowAndTheApplication) {
    QWidget window;
    QWidget pane(&window);
    QWidget button(&pane);
    EXPECT_EQ(ke_responderChain(&button), (std::vector<QObject*>{&button, &pane, &window, qApp}));
    EXPECT_EQ(ke_responderChain(&window), (std::vector<QObject*>{&window, qApp}));
    EXPECT_EQ(ke_responderChain(qApp), std::vector<QObject*>{qApp}) << "the end has no next responder";
    EXPECT_TRUE(ke_responderChain(nullptr).empty());

    QObject owner;
    QObject controller(&owner);
    EXPECT_EQ(ke_responderChain(&controller), (std::vector<QObject*>{&controller, &owner}));
}

TEST(KEResponderChain, AWindowWithAParentWidgetEndsAtTheApplication) {
    QWidget main;
    QWidget popup(&main, Qt::Popup);
    QWidget inside(&popup);
    EXPECT_EQ(ke_responderChain(&inside), (std::vector<QObject*>{&inside, &popup, qApp}));
}

// A link that is not a QObject, between two that are.
class Link : public QWResponder {
  public:
    QWResponderRef next;
    QWResponderRef nextResponder() const override { return next; }
};

// A widget whose next responder is named, not its parent.
class Redirected : public QWidget, public QWResponder {
  public:
    using QWidget::QWidget;
    QWResponderRef next;
    QWResponderRef nextResponder() const override { return next; }
};

TEST(KEResponderChain, ItFollowsTheNextRespondersThatResponderNameAndPassesOverOtherLinks) {
    QWidget window;
    QWidget target(&window);
    Redirected view(&window);
    Link link;
    view.next = &link;
    link.next = QWResponderRef(&target);
    EXPECT_EQ(ke_responderChain(&view), (std::vector<QObject*>{&view, &target, &window, qApp}));

    // Links that only lead back to themselves end the chain.
    Link circle;
    circle.next = &circle;
    view.next = &circle;
    EXPECT_EQ(ke_responderChain(&view), std::vector<QObject*>{&view});
}

// The last object of the component actions' chain from `responder`.
QObject* lastOfActionChain(QObject* responder) {
    QObject* last = responder;
    for (QWResponderRef next = QWResponderRef(responder).nextResponder(); next; next = next.nextResponder()) {
        if (next.object() != nullptr) {
            last = next.object();
        }
    }
    return last;
}

TEST(KEResponderChain, EndsWhereTheChainOfComponentActionsEnds) {
    QWidget window;
    QWidget pane(&window);
    QWidget button(&pane);
    QWidget popup(&window, Qt::Popup);
    QWidget inPopup(&popup);
    QObject owner;
    QObject controller(&owner);
    for (QObject* start : std::vector<QObject*>{&button, &pane, &window, &inPopup, &popup, &controller, qApp}) {
        SCOPED_TRACE(start->metaObject()->className());
        const std::vector<QObject*> chain = ke_responderChain(start);
        ASSERT_FALSE(chain.empty());
        EXPECT_EQ(chain.back(), lastOfActionChain(start));
    }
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
