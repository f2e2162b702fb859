#include "KEAppLogging.h"

#include <gtest/gtest.h>

namespace {

TEST(KEAppLogging, ToolkitMessagesKeepTheirWeight) {
    const std::pair<QtMsgType, KELogLevel> cases[] = {
        {QtDebugMsg, KELogLevel::info},       {QtInfoMsg, KELogLevel::info},
        {QtWarningMsg, KELogLevel::warning},  {QtCriticalMsg, KELogLevel::error},
        {QtFatalMsg, KELogLevel::error},
    };
    for (const auto& [type, level] : cases) {
        EXPECT_EQ(KELogLevelOfQtMessage(type), level) << type;
    }
}

} // namespace
