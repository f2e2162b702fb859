// ke_sendAction: the nearest handler up the sender's chain gets the action with all its arguments; the
// sender never does; redirected searches are followed; unhandled actions are dropped.

#include "SharedViews/KEActionProxy.h"

#include "Outcome/KELog.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <string>
#include <tuple>
#include <vector>

using kelvo::quiltwork::QWResponder;
using kelvo::quiltwork::QWResponderRef;
using kelvo::quiltwork::QWSelector;

namespace {

class ValueActions {
  public:
    virtual ~ValueActions() = default;
    virtual void valueChanged(std::vector<std::string>& log) = 0;
    virtual std::string sixArguments(int a, double b, const std::string& c, char d, bool e, long f) = 0;
};

class Unhandled {
  public:
    virtual ~Unhandled() = default;
    virtual void nothingHandlesThis() = 0;
};

class Handler : public QWidget, public ValueActions {
  public:
    explicit Handler(const char* name, QWidget* parent = nullptr) : QWidget(parent) { setObjectName(name); }
    void valueChanged(std::vector<std::string>& log) override { log.push_back(objectName().toStdString()); }
    std::string sixArguments(int a, double b, const std::string& c, char d, bool e, long f) override {
        return std::to_string(a) + " " + std::to_string(b) + " " + c + " " + d + " " + (e ? "yes" : "no") + " " +
               std::to_string(f);
    }
};

// Sends every search for any action to another object.
class Redirect : public QWidget, public QWResponder {
  public:
    Redirect(QWidget* parent, QObject* to) : QWidget(parent), to_(to) {}
    QWResponderRef targetForAction(const QWSelector& action, const QWResponderRef& sender) const override {
        return QWResponderRef(to_).targetForAction(action, sender);
    }

  private:
    QObject* to_;
};

TEST(KEActionProxy, TheNearestHandlerAboveTheSenderReceivesTheAction) {
    Handler far("far");
    auto* near = new Handler("near", &far);
    auto* sender = new Handler("sender", near);
    std::vector<std::string> log;
    EXPECT_TRUE(ke_sendAction<&ValueActions::valueChanged>(QWResponderRef(sender), log));
    EXPECT_TRUE(ke_sendAction<&ValueActions::valueChanged>(QWResponderRef(near), log));
    EXPECT_EQ(log, (std::vector<std::string>{"near", "far"}));
}

TEST(KEActionProxy, SixArgumentsArriveIntactAndInOrder) {
    Handler handler("handler");
    auto* sender = new QWidget(&handler);
    EXPECT_EQ(ke_sendAction<&ValueActions::sixArguments>(QWResponderRef(sender), 1, 2.5, std::string("three"), '4',
                                                         true, 6L),
              "1 2.500000 three 4 yes 6");
}

TEST(KEActionProxy, ARedirectedSearchArrivesWhereTheRedirectPoints) {
    Handler elsewhere("elsewhere");
    // The redirect names another redirect, which names the handler: the second lookup follows it.
    Redirect second(nullptr, &elsewhere);
    QWidget top;
    auto* first = new Redirect(&top, &second);
    auto* sender = new QWidget(first);
    std::vector<std::string> log;
    EXPECT_TRUE(ke_sendAction<&ValueActions::valueChanged>(QWResponderRef(sender), log));
    EXPECT_EQ(log, std::vector<std::string>{"elsewhere"});
}

TEST(KEActionProxy, AnActionNothingHandlesIsReportedAndDropped) {
    KELogCapture log;
    QWidget top;
    auto* sender = new QWidget(&top);
    EXPECT_FALSE(ke_sendAction<&Unhandled::nothingHandlesThis>(QWResponderRef(sender)));
    EXPECT_EQ(ke_sendAction<&ValueActions::sixArguments>(QWResponderRef(sender), 0, 0.0, std::string(), 'x', false, 0L),
              std::nullopt);
    EXPECT_EQ(log.count("No responder handles the action"), 2u);
    // A sender with no next responder reaches nobody.
    EXPECT_FALSE(ke_sendAction<&Unhandled::nothingHandlesThis>(QWResponderRef()));
}

} // namespace
