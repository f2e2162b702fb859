// component-demo: a window built from components in a component host view. Three counters, each a row of
// labels and buttons whose clicks travel up the responder chain to the host, which keeps the counts as its
// inputs and rebuilds; a check box that changes the step; a disclosure row that keeps whether it is open
// in a scope of its own. Rebuilds reuse the widgets in place.
//
// Usage: component-demo [--screenshot FILE [--plus N] [--details]]
// With --screenshot it clicks the first counter's "+" N times (and opens the details), writes a PNG of the
// window to FILE and quits; without, it stays open.

#include "SharedViews/KEActionProxy.h"
#include "SharedViews/KEBasicComponentHostView.h"

#include "Quiltwork/button_component.h"
#include "Quiltwork/component_attributes.h"
#include "Quiltwork/composite_component.h"
#include "Quiltwork/inset_component.h"
#include "Quiltwork/stack_layout_component.h"
#include "Quiltwork/text_label_component.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

using namespace kelvo::quiltwork;

namespace {

// What the screen's components ask of the host.
class DemoActions {
  public:
    virtual ~DemoActions() = default;
    virtual void counterChanged(int index, int delta) = 0;
    virtual void stepToggled(const QWComponent& sender) = 0;
};

// What a counter's buttons send to their row.
class CounterRowActions {
  public:
    virtual ~CounterRowActions() = default;
    virtual void plus(const QWComponent& sender) const = 0;
    virtual void minus(const QWComponent& sender) const = 0;
};

class DisclosureActions {
  public:
    virtual ~DisclosureActions() = default;
    virtual void toggleDetails(const QWComponent& sender) const = 0;
};

QWComponentSize width(double points) {
    return {.width = QWRelativeDimension::points(points)};
}

QWComponentRef label(const std::string& text, QWComponentSize size = {}, QWTextAlignment alignment = QWTextAlignment::Left,
                     QWFont font = {}) {
    return QWMTextLabelComponent::newWithTextAttributes(
        {.text = text, .font = font, .alignment = alignment, .lineBreakMode = QWLineBreakMode::TruncatingTail}, {}, size);
}

QWComponentRef pushButton(const char* title, QWComponentAction action) {
    return QWMButtonComponent::newWithTitle(title, QWMButtonType::MomentaryPushIn, {QWComponentActionAttribute(action)},
                                            width(36));
}

QWStackLayoutComponentChild item(QWComponentRef component, double spacingBefore = 0) {
    return {.component = std::move(component), .spacingBefore = spacingBefore};
}

QWComponentRef row(std::vector<QWStackLayoutComponentChild> items) {
    return QWStackLayoutComponent::newWithView(
        {}, {}, {.direction = QWStackLayoutDirection::Horizontal, .spacing = 6, .alignItems = QWStackLayoutAlignItems::Center},
        std::move(items));
}

class CounterRow : public QWCompositeComponent, public CounterRowActions {
  public:
    static QWComponentRef make(int index, const std::string& name, int count) {
        auto content = row({item(label(name, width(90))),
                            item(label(std::to_string(count), width(40), QWTextAlignment::Right)),
                            item(pushButton("\u2212", QWComponentAction::of<&CounterRowActions::minus>()), 10),
                            item(pushButton("+", QWComponentAction::of<&CounterRowActions::plus>()))});
        return QWComponentRef(new CounterRow(index, std::move(content)));
    }
    void plus(const QWComponent&) const override { ke_sendAction<&DemoActions::counterChanged>(this, index_, 1); }
    void minus(const QWComponent&) const override { ke_sendAction<&DemoActions::counterChanged>(this, index_, -1); }

  private:
    CounterRow(int index, QWComponentRef child) : QWCompositeComponent({}, std::move(child)), index_(index) {}
    int index_;
};

// Open or closed is the row's own state, kept by its scope across rebuilds.
class Disclosure : public QWCompositeComponent, public DisclosureActions {
  public:
    static QWComponentRef make() {
        QWComponentScope scope(typeid(Disclosure), "details", [] { return QWComponentState::make(false); });
        const bool open = *scope.state().get<bool>();
        std::vector<QWStackLayoutComponentChild> items = {item(QWMButtonComponent::newWithTitle(
            open ? "Hide details" : "Show details", QWMButtonType::MomentaryPushIn,
            {QWComponentActionAttribute(QWComponentAction::of<&DisclosureActions::toggleDetails>())}, {}))};
        if (open) {
            items.push_back(item(QWMTextLabelComponent::newWithTextAttributes(
                                     {.text = "Each click travels from its button up the responder chain to the host "
                                              "view, which stores the new counts and rebuilds; the widgets stay where "
                                              "they are and only their contents change.",
                                      .color = QWColor{0.35, 0.35, 0.4, 1}},
                                     {}, width(300)),
                                 6));
        }
        return QWComponentRef(new Disclosure(QWStackLayoutComponent::newWithView({}, {}, {}, std::move(items))));
    }
    void toggleDetails(const QWComponent&) const override {
        updateState([](const QWComponentState& state) { return QWComponentState::make(!*state.get<bool>()); },
                    QWStateUpdateMode::Asynchronous);
    }

  private:
    explicit Disclosure(QWComponentRef child) : QWCompositeComponent({}, std::move(child)) {}
};

class DemoHostView : public KEBasicComponentHostView, public DemoActions {
  public:
    void counterChanged(int index, int delta) override {
        counts_.at(static_cast<std::size_t>(index)) += delta * step_;
        setNeedsComponentUpdate();
    }
    void stepToggled(const QWComponent&) override {
        step_ = step_ == 1 ? 2 : 1;
        setNeedsComponentUpdate();
    }

  protected:
    QWComponentRef buildComponentFromInputs() override {
        static const std::array<const char*, 3> names = {"Apples", "Pears", "Plums"};
        std::vector<QWStackLayoutComponentChild> items = {
            item(label("Counters", {}, QWTextAlignment::Left, QWFont::systemFont(17, kQWFontWeightBold)))};
        int total = 0;
        for (std::size_t index = 0; index < names.size(); ++index) {
            items.push_back(item(CounterRow::make(static_cast<int>(index), names[index], counts_[index]), 4));
            total += counts_[index];
        }
        items.push_back(item(QWMButtonComponent::newWithTitle(
                                 "Steps of two", QWMButtonType::Switch,
                                 {{QWViewAttribute("setState:"), std::int64_t{step_ == 2 ? 1 : 0}},
                                  QWComponentActionAttribute(QWComponentAction::of<&DemoActions::stepToggled>())},
                                 {}),
                             8));
        items.push_back(item(label("Total: " + std::to_string(total), {}, QWTextAlignment::Left,
                                   QWFont::systemFont(13, kQWFontWeightMedium)),
                             4));
        items.push_back(item(Disclosure::make(), 8));
        return QWInsetComponent::newWithInsets({16, 16, 16, 16},
                                               QWStackLayoutComponent::newWithView({}, {}, {.spacing = 4}, std::move(items)));
    }

  private:
    std::array<int, 3> counts_{3, 0, 7};
    int step_ = 1;
};

QPushButton* buttonTitled(const QWidget& host, const QString& title) {
    for (QPushButton* button : host.findChildren<QPushButton*>()) {
        if (button->text() == title && button->isVisible()) {
            return button;
        }
    }
    return nullptr;
}

void settle() {
    QCoreApplication::sendPostedEvents(nullptr, KEView::layoutEventType());
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const char* screenshot = nullptr;
    int plus = 0;
    bool details = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            screenshot = argv[++i];
        } else if (std::strcmp(argv[i], "--plus") == 0 && i + 1 < argc) {
            plus = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--details") == 0) {
            details = true;
        } else {
            std::fprintf(stderr, "usage: component-demo [--screenshot FILE [--plus N] [--details]]\n");
            return 2;
        }
    }

    DemoHostView host;
    host.setWindowTitle(QStringLiteral("Quiltwork components"));
    host.resize(360, 320);
    host.show();
    if (screenshot == nullptr) {
        return application.exec();
    }

    settle();
    for (int i = 0; i < plus; ++i) {
        if (QPushButton* button = buttonTitled(host, QStringLiteral("+"))) {
            button->click();
            settle();
        }
    }
    if (details) {
        if (QPushButton* button = buttonTitled(host, QStringLiteral("Show details"))) {
            button->click();
            settle();
        }
    }
    if (!host.grab().save(QString::fromLocal8Bit(screenshot), "PNG")) {
        std::fprintf(stderr, "component-demo: could not write %s\n", screenshot);
        return 1;
    }
    return 0;
}
