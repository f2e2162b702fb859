// The scroll component: the room the document is given for each scroller style and axis, its own size,
// mounting into the scroll view's document view, and the rebuild when the preferred scroller style changes.

#include "SharedViews/KEScrollComponent.h"

#include "SharedViews/KEBasicComponentHostView.h"

#include "Outcome/KELog.h"
#include "Paneware/KEScrollView.h"
#include "Paneware/KEView.h"

#include "Quiltwork/mount.h"

#include <gtest/gtest.h>


#include <memory>
#include <optional>

using namespace kelvo::quiltwork;

namespace {

// A document that wants one size and keeps the range it was last laid out in.
class Probe : public QWComponent {
  public:
    static std::shared_ptr<const Probe> make(QWSize wanted, QWViewClass view = {}) {
        return std::shared_ptr<const Probe>(new Probe(wanted, std::move(view)));
    }
    using QWComponent::computeLayoutThatFits;
    QWComponentLayout computeLayoutThatFits(const QWSizeRange& range) const override {
        lastRange = range;
        return QWComponentLayout(self(), range.clamp(wanted_));
    }
    mutable QWSizeRange lastRange;

  private:
    Probe(QWSize wanted, QWViewClass view) : QWComponent({std::move(view), {}}, {}), wanted_(wanted) {}
    QWSize wanted_;
};

QWComponentViewConfiguration scrollView(QWViewAttributeValueMap attributes = {}) {
    return {QWViewClass("KEScrollView", [] { return new KEScrollView; }), std::move(attributes)};
}

// Sets the preferred scroller style for one test.
class ScrollerStyle {
  public:
    explicit ScrollerStyle(KEScrollerStyle style) { KESetPreferredScrollerStyle(style); }
    ~ScrollerStyle() { KESetPreferredScrollerStyle(std::nullopt); }
};

TEST(ScrollComponent, TheDocumentGetsTheRoomLeftBesideLegacyScrollers) {
    const double bar = KELegacyScrollerWidth();
    ASSERT_GT(bar, 0);
    struct Row {
        const char* name;
        KEScrollerStyle style;
        std::uint8_t axes;
        QWSizeRange range;
        QWSize wanted;
        QWSizeRange documentRange;
        QWSize size;
    };
    const double inf = kQWInfinity;
    const Row rows[] = {
        {"overlay, vertical: full width, any height", KEScrollerStyle::overlay, KEScrollAxisVertical,
         QWSizeRange::make({200, 0}, {200, 300}), {50, 120}, QWSizeRange::make({200, 0}, {200, inf}), {200, 120}},
        {"legacy, vertical: narrower by the scroller", KEScrollerStyle::legacy, KEScrollAxisVertical,
         QWSizeRange::make({200, 0}, {200, 300}), {50, 120}, QWSizeRange::make({200 - bar, 0}, {200 - bar, inf}),
         {200, 120}},
        {"a taller document: the component stops at its maximum", KEScrollerStyle::overlay, KEScrollAxisVertical,
         QWSizeRange::make({200, 0}, {200, 300}), {50, 900}, QWSizeRange::make({200, 0}, {200, inf}), {200, 300}},
        {"a shorter document and a larger minimum", KEScrollerStyle::overlay, KEScrollAxisVertical,
         QWSizeRange::make({200, 150}, {200, 300}), {50, 40}, QWSizeRange::make({200, 0}, {200, inf}), {200, 150}},
        {"a range narrower than the scroller starts at 0", KEScrollerStyle::legacy, KEScrollAxisVertical,
         QWSizeRange::make({0, 0}, {bar / 2, 300}), {0, 10}, QWSizeRange::make({0, 0}, {0, inf}), {0, 10}},
        {"legacy, horizontal: shorter by the scroller", KEScrollerStyle::legacy, KEScrollAxisHorizontal,
         QWSizeRange::make({0, 100}, {300, 100}), {500, 10}, QWSizeRange::make({0, 100 - bar}, {inf, 100 - bar}),
         {300, 100}},
        {"both axes scroll", KEScrollerStyle::legacy, KEScrollAxisVertical | KEScrollAxisHorizontal,
         QWSizeRange::make({0, 0}, {300, 100}), {500, 500}, QWSizeRange::unconstrained(), {300, 100}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ScrollerStyle style(row.style);
        const auto document = Probe::make(row.wanted);
        const auto scroll = KEScrollComponent::newWithDocument(document, scrollView(), row.axes, {});
        ASSERT_TRUE(scroll);
        const QWComponentLayout layout = scroll->layoutThatFits(row.range, {640, 480});
        EXPECT_EQ(document->lastRange, row.documentRange);
        EXPECT_EQ(layout.size(), row.size);
        ASSERT_EQ(layout.children().size(), 1u);
        EXPECT_EQ(layout.children()[0].position, (QWPoint{0, 0}));
        EXPECT_EQ(layout.children()[0].layout.component(), document);
        EXPECT_EQ(layout.children()[0].layout.size(), row.documentRange.clamp(row.wanted));
    }
}

TEST(ScrollComponent, ItsOwnSizeNarrowsTheRange) {
    const ScrollerStyle style(KEScrollerStyle::overlay);
    const auto document = Probe::make({10, 10});
    QWComponentSize size;
    size.width = QWRelativeDimension::percent(0.5);
    const auto scroll = KEScrollComponent::newWithDocument(document, scrollView(), KEScrollAxisVertical, size);
    EXPECT_EQ(scroll->layoutThatFits(QWSizeRange::make({}, {400, 400}), {400, 400}).size(), (QWSize{200, 10}));
    EXPECT_EQ(document->lastRange.min.width, 200);
}

TEST(ScrollComponent, NoDocumentOrNoScrollViewGivesNoComponent) {
    EXPECT_EQ(KEScrollComponent::newWithDocument(nullptr, scrollView(), KEScrollAxisVertical, {}), nullptr);
    KELogCapture log;
    EXPECT_EQ(KEScrollComponent::newWithDocument(Probe::make({1, 1}), {}, KEScrollAxisVertical, {}), nullptr);
    EXPECT_EQ(log.count("Can't pass a nil class here"), 1u);
}

class Host : public KEBasicComponentHostView {
  public:
    std::function<QWComponentRef()> builder;
    int builds = 0;

  protected:
    QWComponentRef buildComponentFromInputs() override {
        ++builds;
        return builder();
    }
};

TEST(ScrollComponent, TheDocumentIsMountedInTheScrollViewsDocumentView) {
    const ScrollerStyle style(KEScrollerStyle::overlay);
    Host host;
    host.resize(200, 100);
    std::shared_ptr<const Probe> document;
    double height = 300;
    host.builder = [&] {
        document = Probe::make({10, height}, QWViewClass("Leaf", [] { return new QWidget; }));
        return KEScrollComponent::newWithDocument(
            document, scrollView({{QWViewAttribute("setBackgroundColor:"), QWColor{1, 0, 0, 1}}}), KEScrollAxisVertical,
            {});
    };
    host.forceComponentUpdateIfNeeded();
    auto* scroll = dynamic_cast<KEScrollView*>(host.rootView()->findChild<KEScrollView*>());
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->geometry(), QRect(0, 0, 200, 100));
    // The scroll view's own background is the one behind the document.
    EXPECT_EQ(scroll->backgroundColor(), QColor(255, 0, 0));
    QWidget* documentView = scroll->widget();
    ASSERT_NE(dynamic_cast<KEView*>(documentView), nullptr);
    EXPECT_EQ(documentView->size(), QSize(200, 300));
    ASSERT_NE(document->viewContext().view, nullptr);
    EXPECT_EQ(document->viewContext().view->parentWidget(), documentView);
    EXPECT_EQ(document->viewContext().view->geometry(), QRect(0, 0, 200, 300));

    // A scrolled document (the scroll area moves the document view) keeps its offset, and its view, when
    // the tree is built again.
    documentView->move(0, -50);
    const QPoint scrolled = documentView->pos();
    QWidget* leaf = document->viewContext().view;
    height = 400;
    host.setNeedsComponentUpdate();
    host.forceComponentUpdateIfNeeded();
    EXPECT_EQ(scroll->widget(), documentView);
    EXPECT_EQ(documentView->pos(), scrolled);
    EXPECT_EQ(documentView->size(), QSize(200, 400));
    EXPECT_EQ(document->viewContext().view, leaf);
}

TEST(ScrollComponent, AChangeOfTheScrollerStyleRemeasuresTheDocument) {
    const ScrollerStyle style(KEScrollerStyle::overlay);
    Host host;
    host.resize(200, 100);
    std::shared_ptr<const Probe> document;
    host.builder = [&] {
        document = Probe::make({0, 10});
        return KEScrollComponent::newWithDocument(document, scrollView(), KEScrollAxisVertical, {});
    };
    host.forceComponentUpdateIfNeeded();
    EXPECT_EQ(document->lastRange.min.width, 200);
    const int builds = host.builds;

    KESetPreferredScrollerStyle(KEScrollerStyle::legacy);
    host.forceComponentUpdateIfNeeded();
    EXPECT_EQ(host.builds, builds + 1);
    EXPECT_EQ(document->lastRange.min.width, 200 - KELegacyScrollerWidth());

    // The same style again is no change.
    KESetPreferredScrollerStyle(KEScrollerStyle::legacy);
    host.forceComponentUpdateIfNeeded();
    EXPECT_EQ(host.builds, builds + 1);
}

} // namespace
