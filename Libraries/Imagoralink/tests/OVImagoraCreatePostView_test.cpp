#include "Imagoralink/OVImagoraCreatePostView.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

class ComposerTest : public ::testing::Test {
  protected:
    QString settingsFile() const { return folder_.filePath(QStringLiteral("imagora.ini")); }

  private:
    QTemporaryDir folder_;
};

struct Recorder final : OVImagoraCreatePostViewDelegate {
    void cancelledCreatePostView(OVImagoraCreatePostView&) override { ++cancelled; }
    void submittedCreatePostView(OVImagoraCreatePostView&) override { ++submitted; }
    int cancelled = 0;
    int submitted = 0;
};

TEST(OVImagoraSplitTags, TrimmedNonEmptyPiecesInOrder) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"  a , b,, c ,", {"a", "b", "c"}},
        {"", {}},
        {" , ,\n,", {}},
        {"one tag", {"one tag"}},
        {"x,\tx\n", {"x", "x"}},
    };
    for (const auto& [text, tags] : cases) {
        EXPECT_EQ(OVImagoraSplitTags(text), tags) << text;
    }
}

TEST_F(ComposerTest, TagsAreStoredJoinedForTheNextComposer) {
    {
        OVImagoraCreatePostView view(settingsFile());
        view.tagsField()->setText(QStringLiteral(" motion ,, springs , "));
        EXPECT_EQ(view.tags(), (std::vector<std::string>{"motion", "springs"}));
        EXPECT_EQ(view.defaultTagString(), "motion, springs");
    }
    OVImagoraCreatePostView next(settingsFile());
    EXPECT_EQ(next.tagsField()->text(), QStringLiteral("motion, springs"));
}

TEST_F(ComposerTest, AFirstComposerHasNoTagsAndShowsInFeed) {
    OVImagoraCreatePostView view(settingsFile());
    EXPECT_TRUE(view.tagsField()->text().isEmpty());
    EXPECT_TRUE(view.showInFeedButton()->isChecked());
    EXPECT_TRUE(view.showInFeed());
}

TEST_F(ComposerTest, TheFeedChoiceCarriesOverToTheNextComposer) {
    {
        OVImagoraCreatePostView view(settingsFile());
        view.showInFeedButton()->click();
        EXPECT_FALSE(view.showInFeed());
    }
    OVImagoraCreatePostView next(settingsFile());
    EXPECT_FALSE(next.showInFeedButton()->isChecked());
}

TEST_F(ComposerTest, ReturnInTheCaptionAddsALineAndDoesNotPost) {
    OVImagoraCreatePostView view(settingsFile());
    Recorder recorder;
    view.setDelegate(&recorder);
    view.show();
    view.descriptionField()->setFocus();
    QTest::keyClicks(view.descriptionField(), QStringLiteral("first"));
    QTest::keyClick(view.descriptionField(), Qt::Key_Return);
    QTest::keyClicks(view.descriptionField(), QStringLiteral("second"));
    EXPECT_EQ(view.description(), "first\nsecond");
    EXPECT_EQ(recorder.submitted, 0);
}

TEST_F(ComposerTest, ButtonsTellTheDelegate) {
    OVImagoraCreatePostView view(settingsFile());
    Recorder recorder;
    view.setDelegate(&recorder);
    view.cancelButton()->click();
    view.postButton()->click();
    EXPECT_EQ(recorder.cancelled, 1);
    EXPECT_EQ(recorder.submitted, 1);
}

TEST_F(ComposerTest, LayoutFollowsTheComposerFrames) {
    OVImagoraCreatePostView view(settingsFile());
    EXPECT_EQ(view.size(), QSize(424, 174));
    EXPECT_EQ(view.descriptionField()->geometry(), QRect(12, 10, 400, 88));
    EXPECT_EQ(view.tagsField()->geometry(), QRect(12, 108, 400, 24));
    EXPECT_EQ(view.postButton()->geometry(), QRect(358, 141, 60, 24));
    EXPECT_EQ(view.cancelButton()->geometry().right() + 1, view.postButton()->geometry().left());
    EXPECT_TRUE(view.postButton()->isDefault());
}

} // namespace
