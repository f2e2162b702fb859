#include "PatchPicker/KEPatchInfoPopoverController.h"

#include "Model/KEPatchEditorData.h"
#include "Model/tests/KEModelTestSupport.h"

#include "Preferences/preferences.h"
#include "Preferences/size_multiplier.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using namespace kemodeltest;

class RecordingDelegate final : public KEPatchInfoPopoverDelegate {
  public:
    std::vector<KEPatchModelRef> patches;
    void patchInfoPopoverDidUpdatePatch(const KEPatchModelRef& patch) override { patches.push_back(patch); }
};

KEPatchModelRef authored(std::string prototype = "kit.button") {
    return makePatch({.identifier = 5, .prototype = std::move(prototype), .name = std::string("Button")});
}

struct Popover {
    explicit Popover(KEPatchModelRef patch, bool editable = true, std::string system = "kit",
                     KEPatchLibraryInfoRef info = nullptr)
        : controller(std::move(patch), editable, std::move(system), std::move(info), nullptr, nullptr) {
        controller.setPopoverDelegate(&delegate);
        controller.setEventSink([this](const std::string& name, const std::map<std::string, std::string>& properties) {
            events.emplace_back(name, properties);
        });
    }
    RecordingDelegate delegate;
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> events;
    KEPatchInfoPopoverController controller;
};

TEST(KEPatchInfoPopoverRules, Sizes) {
    struct Row {
        bool editable;
        bool media;
        std::optional<QSizeF> pixels;
        QSizeF size;
    };
    const Row rows[] = {
        {true, false, std::nullopt, {530, 380}},   {false, false, std::nullopt, {350, 200}},
        {false, true, QSizeF(1200, 800), {450, 300}}, {false, true, QSizeF(200, 400), {200, 400}},
        {false, true, QSizeF(640, 640), {300, 300}},  {false, true, QSizeF(0, 480), {350, 200}},
        {false, true, std::nullopt, {350, 200}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(KEPatchInfoPopoverController::popoverSize(row.editable, row.media, row.pixels), row.size);
    }
}

TEST(KEPatchInfoPopoverRules, NamesAndPrefixes) {
    EXPECT_EQ(KEPatchInfoPopoverController::analyticsTabNameForIndex(0), "Patch");
    EXPECT_EQ(KEPatchInfoPopoverController::analyticsTabNameForIndex(1), "Ports");
    EXPECT_EQ(KEPatchInfoPopoverController::analyticsTabNameForIndex(2), "Docs");
    EXPECT_EQ(KEPatchInfoPopoverController::systemIdentifierPrefixWithDelimiter("kit"), "kit.");
    EXPECT_EQ(KEPatchInfoPopoverController::systemIdentifierPrefixWithDelimiter("kit."), "kit.");
    EXPECT_EQ(KEPatchInfoPopoverController::systemIdentifierPrefixWithDelimiter(""), "");
    EXPECT_EQ(KEPatchInfoPopoverController::prototypeWithoutSystemIdentifierPrefix("kit.button", "kit."), "button");
    EXPECT_EQ(KEPatchInfoPopoverController::prototypeWithoutSystemIdentifierPrefix("other.button", "kit."),
              "other.button");
    EXPECT_EQ(KEPatchInfoPopoverController::prototypeWithoutSystemIdentifierPrefix("x.kit.button", "kit."),
              "x.kit.button");
    EXPECT_EQ(KEPatchInfoPopoverController::prototypeWithoutSystemIdentifierPrefix("kit.a", ""), "kit.a");
    EXPECT_TRUE(KEPatchInfoPopoverController::showsMediaPreview(*authored("builtin.image")));
    EXPECT_FALSE(KEPatchInfoPopoverController::showsMediaPreview(*authored("builtin.imageX")));
}

TEST(KEPatchInfoPopover, OpensOnPortSetupAndReportsTabChanges) {
    Popover popover(authored());
    ASSERT_NE(popover.controller.tabs(), nullptr);
    EXPECT_EQ(popover.controller.tabs()->currentIndex(), 1);
    EXPECT_EQ(popover.controller.tabs()->tabText(0), "Patch Setup");
    EXPECT_EQ(popover.controller.tabs()->tabText(1), "Port Setup");
    EXPECT_EQ(popover.controller.tabs()->tabText(2), "Documentation");
    EXPECT_EQ(popover.controller.sizeHint(), QSize(530, 380) * kelvo::preferences::KESizeMultiplier());
    popover.controller.selectTab(2);
    popover.controller.selectTab(2);
    ASSERT_EQ(popover.events.size(), 2u);
    EXPECT_EQ(popover.events[0].first, "patchInfoTabChanged");
    EXPECT_EQ(popover.events[0].second.at("fromTab"), "Ports");
    EXPECT_EQ(popover.events[0].second.at("toTab"), "Docs");
    for (const auto& [key, value] : authored()->analyticsInfo()) {
        EXPECT_EQ(popover.events[0].second.at(key), value) << key;
    }
    EXPECT_EQ(popover.events[1].second.at("fromTab"), "Docs");
    EXPECT_EQ(popover.events[1].second.at("toTab"), "Docs");
    EXPECT_EQ(popover.controller.tabs()->currentIndex(), 2);
}

TEST(KEPatchInfoPopover, ReadOnlyWithoutLibraryInfoSaysSo) {
    Popover popover(authored(), false);
    EXPECT_EQ(popover.controller.tabs(), nullptr);
    auto* label = popover.controller.findChild<QLabel*>("no-documentation");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "This patch doesn't currently have documentation");
    EXPECT_EQ(popover.controller.sizeHint(), QSize(350, 200) * kelvo::preferences::KESizeMultiplier());
}

TEST(KEPatchInfoPopover, TypingDocumentationReportsTheWholeText) {
    Popover popover(authored());
    popover.controller.documentationField()->setPlainText("Hello");
    ASSERT_FALSE(popover.delegate.patches.empty());
    EXPECT_EQ(KEPatchInfoPopoverController::libraryInfoValue(*popover.delegate.patches.back(), "about"), "Hello");
    popover.controller.documentationField()->clear();
    EXPECT_EQ(KEPatchInfoPopoverController::libraryInfoValue(*popover.delegate.patches.back(), "about"), "");
}

TEST(KEPatchInfoPopover, NameIdentifierAndPlatformEdits) {
    // Under this preference the identifier row shows the whole prototype instead.
    kelvo::preferences::KEPreferences::setAllowExpandingBuiltinPatches(false);
    Popover popover(authored());
    popover.controller.show();
    ASSERT_NE(popover.controller.identifierField(), nullptr);
    EXPECT_EQ(popover.controller.identifierField()->text(), "button");
    popover.controller.identifierField()->selectAll();
    QTest::keyClicks(popover.controller.identifierField(), "slider");
    EXPECT_EQ(popover.delegate.patches.back()->prototype(), "kit.slider");

    popover.controller.nameField()->selectAll();
    QTest::keyClicks(popover.controller.nameField(), "Knob");
    EXPECT_EQ(popover.delegate.patches.back()->name(), "Knob");

    EXPECT_EQ(popover.controller.platformField()->currentText(), "Any");
    popover.controller.platformField()->setCurrentIndex(1);
    EXPECT_EQ(KEPatchInfoPopoverController::libraryInfoValue(*popover.delegate.patches.back(), "platform"), "iOS");

    // Without a system being made the form has no Identifier row.
    Popover plain(authored(), true, "");
    EXPECT_EQ(plain.controller.identifierField(), nullptr);
}

// The editor hands every edit back as the popover's new patch; typing in the middle of the platform keeps the
// caret where the typing is.
TEST(KEPatchInfoPopover, TypingThePlatformKeepsTheCaret) {
    Popover popover(KEPatchInfoPopoverController::patchWithLibraryInfoValue(*authored(), "platform", "Desktop"));
    popover.controller.show();
    QLineEdit* field = popover.controller.platformField()->lineEdit();
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->text(), "Desktop");
    field->setFocus();
    field->setCursorPosition(4);
    for (const char* key : {"X", "Y"}) {
        QTest::keyClicks(field, key);
        ASSERT_FALSE(popover.delegate.patches.empty());
        popover.controller.setPatchModel(popover.delegate.patches.back());
    }
    EXPECT_EQ(KEPatchInfoPopoverController::libraryInfoValue(*popover.delegate.patches.back(), "platform"), "DeskXYtop");
    EXPECT_EQ(field->text(), "DeskXYtop");
    EXPECT_EQ(field->cursorPosition(), 6);
}

// How many colours an image has, up to 64.
std::size_t distinctColours(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < 64; ++y) {
        for (int x = 0; x < image.width() && colours.size() < 64; ++x) {
            colours.insert(image.pixel(x, y));
        }
    }
    return colours.size();
}

// Writes the editable popover's Port Setup and Patch Setup pages to $KE_SCREENSHOT_DIR when that folder is
// given, for people to look at.
TEST(KEPatchInfoPopover, Screenshot) {
    const KEPatchModelRef patch =
        makePatch({.identifier = 5,
                   .prototype = "kit.button",
                   .name = std::string("Button"),
                   .inputs = {makePort({.identifier = 51, .type = KEValueType::Float, .name = "Amount"}),
                              makePort({.identifier = 52, .type = KEValueType::Bool, .name = "Enabled"})},
                   .outputs = {makePort({.identifier = 53, .type = KEValueType::Float, .name = "Result"})}});
    Popover popover(KEPatchInfoPopoverController::patchWithLibraryInfoValue(*patch, "platform", "iOS"));
    popover.controller.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popover.controller));
    const char* folder = std::getenv("KE_SCREENSHOT_DIR");
    std::vector<QImage> pages;
    for (const auto& [tab, file] : {std::pair{1, "info-popover-ports.png"}, std::pair{0, "info-popover-patch.png"}}) {
        popover.controller.selectTab(tab);
        QApplication::processEvents();
        const QImage image = popover.controller.grab().toImage();
        // The whole popover, drawn: not one flat colour.
        EXPECT_EQ(image.size(), popover.controller.size() * popover.controller.devicePixelRatio()) << file;
        EXPECT_GT(distinctColours(image), 8u) << file;
        pages.push_back(image);
        if (folder) {
            EXPECT_TRUE(image.save(QString::fromUtf8(folder) + "/" + file));
        }
    }
    // Each tab shows its own page.
    EXPECT_NE(pages[0], pages[1]);
}

} // namespace
