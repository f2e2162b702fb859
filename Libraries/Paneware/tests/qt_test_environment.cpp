// The widget tests share one QApplication, made before the first test and destroyed after the last. CTest
// sets the offscreen platform; run by hand, the binary chooses it too unless told otherwise.

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

namespace {

class WidgetApplication final : public ::testing::Environment {
  public:
    void SetUp() override {
        if (qgetenv("QT_QPA_PLATFORM").isEmpty()) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        if (QCoreApplication::instance() == nullptr) {
            application_ = std::make_unique<QApplication>(argumentCount_, arguments_);
        }
    }
    void TearDown() override { application_.reset(); }

  private:
    int argumentCount_ = 1;
    char name_[16] = "paneware-tests";
    char* arguments_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
};

[[maybe_unused]] ::testing::Environment* const gApplication =
    ::testing::AddGlobalTestEnvironment(new WidgetApplication);

} // namespace
