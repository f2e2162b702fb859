#include "PatchPicker/KEPatchPickerController.h"
#include "PatchPicker/KEPatchPickerPopoverController.h"

#include "PatchPicker/KEPatchDescriptionView.h"
#include "PatchLibrary/tests/KEPatchLibraryTestSupport.h"
#include "KEPatchPickerTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kelibrarytest;

// Records what the picker tells the graph, in order.
class RecordingDelegate final : public KEPatchPickerControllerDelegate,
                                public KEPatchPickerPopoverControllerDelegate {
  public:
    std::vector<std::string> events;

    void patchPickerControllerDidPickPatch(KEPatchPickerController&, const KEPatchAndValuesModelRef& patch) override {
        events.push_back("pick " + (patch ? patch->patch()->name() : std::string("none")));
    }
    void patchPickerControllerChangedSelectedPatch(KEPatchPickerController&,
                                                   const KEPatchAndValuesModelRef& patch) override {
        events.push_back("select " + (patch ? patch->patch()->name() : std::string("none")));
    }
    void patchPickerControllerCancelled(KEPatchPickerController&) override { events.push_back("cancel"); }

    void patchPickerPopoverControllerDidPickPatch(KEPatchPickerPopoverController&,
                                                  const KEPatchAndValuesModelRef& patch) override {
        events.push_back("pick " + (patch ? patch->patch()->name() : std::string("none")));
    }
    void patchPickerPopoverControllerChangedSelectedPatch(KEPatchPickerPopoverController&,
                                                          const KEPatchAndValuesModelRef& patch) override {
        events.push_back("select " + (patch ? patch->patch()->name() : std::string("none")));
    }
    void patchPickerPopoverControllerCancelled(KEPatchPickerPopoverController&) override {
        events.push_back("cancel");
    }
};

class KEPatchPicker : public testing::Test {
  protected:
    void SetUp() override {
        std::uint64_t identifier = 100;
        for (const char* name : {"Counter", "Add", "Adder Tree", "Absolute Value"}) {
            LibraryFields fields;
            fields.identifier = ++identifier;
            fields.name = name;
            fields.prototype = std::string("local.") + name;
            fields.about = std::string("What **") + name + "** does.";
            library_.registerLibraryPatch(libraryPatch(fields), nullptr, nullptr, localSource());
        }
    }

    std::vector<std::string> rows(const KEPatchPickerPopoverController& content) const {
        std::vector<std::string> names;
        for (const KEPatchLibraryInfoRef& info : content.model().patches()) {
            names.push_back(info->name());
        }
        return names;
    }

    KEPatchLibrary library_;
};

TEST_F(KEPatchPicker, TypingSearchesAndSelectsTheFirstResult) {
    KEPatchPickerPopoverController content;
    RecordingDelegate delegate;
    content.setDelegate(&delegate);
    content.updateWithPatchLibrary(&library_, "", nullptr, "");
    delegate.events.clear();
    QTest::keyClicks(content.searchField(), "add");
    ASSERT_FALSE(rows(content).empty());
    EXPECT_EQ(rows(content).front(), "Add");
    EXPECT_EQ(content.list()->count(), static_cast<int>(rows(content).size()));
    EXPECT_EQ(content.list()->currentRow(), 0);
    ASSERT_NE(content.descriptionView()->info(), nullptr);
    EXPECT_EQ(content.descriptionView()->info()->name(), "Add");
    EXPECT_EQ(delegate.events.back(), "select Add");
}

TEST_F(KEPatchPicker, ArrowKeysWrapAndReturnPicksTheSelection) {
    KEPatchPickerPopoverController content;
    RecordingDelegate delegate;
    content.setDelegate(&delegate);
    content.updateWithPatchLibrary(&library_, "add", nullptr, "");
    const std::vector<std::string> names = rows(content);
    ASSERT_GE(names.size(), 2u);
    delegate.events.clear();
    QTest::keyClick(content.searchField(), Qt::Key_Up);
    EXPECT_EQ(content.list()->currentRow(), static_cast<int>(names.size()) - 1);
    QTest::keyClick(content.searchField(), Qt::Key_Down);
    EXPECT_EQ(content.list()->currentRow(), 0);
    QTest::keyClick(content.searchField(), Qt::Key_Down);
    QTest::keyClick(content.searchField(), Qt::Key_Return);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"select " + names.back(), "select " + names[0],
                                                         "select " + names[1], "pick " + names[1]}));
}

TEST_F(KEPatchPicker, NoMatchEmptiesTheListAndReturnPicksNothing) {
    KEPatchPickerPopoverController content;
    RecordingDelegate delegate;
    content.setDelegate(&delegate);
    content.updateWithPatchLibrary(&library_, "zzzzqqq", nullptr, "");
    EXPECT_EQ(content.list()->count(), 0);
    EXPECT_EQ(content.model().selectedPatchIdentifier(), 0u);
    EXPECT_TRUE(content.searchFieldCommand(KEPatchPickerCommand::insertNewline));
    content.didPickSelectedPatch();
    for (const std::string& event : delegate.events) {
        EXPECT_NE(event.rfind("pick", 0), 0u) << event;
    }
}

TEST_F(KEPatchPicker, ALibraryUpdateRerunsTheSearch) {
    KEPatchPickerPopoverController content;
    content.updateWithPatchLibrary(&library_, "multiply", nullptr, "");
    EXPECT_EQ(content.list()->count(), 0);
    LibraryFields fields;
    fields.identifier = 500;
    fields.name = "Multiply";
    fields.prototype = "local.Multiply";
    library_.registerLibraryPatch(libraryPatch(fields), nullptr, nullptr, localSource());
    EXPECT_EQ(rows(content), (std::vector<std::string>{"Multiply"}));
}

TEST_F(KEPatchPicker, DoubleClickingARowPicksIt) {
    KEPatchPickerPopoverController content;
    RecordingDelegate delegate;
    content.setDelegate(&delegate);
    content.updateWithPatchLibrary(&library_, "counter", nullptr, "");
    content.resize(content.sizeHint());
    content.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&content));
    ASSERT_GE(content.list()->count(), 1);
    const QRect rect = content.list()->visualItemRect(content.list()->item(0));
    // A widget's double click event comes alone in QTest; the list wants the press before it.
    QTest::mousePress(content.list()->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(content.list()->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_FALSE(delegate.events.empty());
    EXPECT_EQ(delegate.events.back(), "pick Counter");
}

TEST_F(KEPatchPicker, EachShowingEndsWithExactlyOneOutcome) {
    kepickertest::AnchorWindow shown(QSize(800, 600), QRect(300, 300, 10, 10));
    ASSERT_TRUE(shown.exposed);
    QWidget* anchor = shown.anchor;

    struct Row {
        const char* name;
        std::function<void(KEPatchPickerController&)> end;
        std::string outcome;
    };
    const Row rows[] = {
        {"escape", [](KEPatchPickerController& picker) { QTest::keyClick(picker.content()->searchField(), Qt::Key_Escape); },
         "cancel"},
        {"return", [](KEPatchPickerController& picker) { QTest::keyClick(picker.content()->searchField(), Qt::Key_Return); },
         "pick Counter"},
        {"closed from outside", [](KEPatchPickerController& picker) { picker.popover()->close(); }, "cancel"},
    };
    for (const Row& row : rows) {
        KEPatchPickerController picker;
        RecordingDelegate delegate;
        picker.setDelegate(&delegate);
        picker.showPopover(anchor, "counter", KEPoint{3, 4}, nullptr, "", &library_);
        ASSERT_NE(picker.popover(), nullptr) << row.name;
        EXPECT_TRUE(picker.popover()->isShown()) << row.name;
        EXPECT_EQ(picker.insertionPoint().x, 3);
        delegate.events.clear();
        row.end(picker);
        QApplication::processEvents();
        EXPECT_EQ(delegate.events, (std::vector<std::string>{row.outcome})) << row.name;
        EXPECT_EQ(picker.popover(), nullptr) << row.name;
    }
}

TEST_F(KEPatchPicker, AHiddenAnchorCancelsAtOnce) {
    QWidget hidden;
    KEPatchPickerController picker;
    RecordingDelegate delegate;
    picker.setDelegate(&delegate);
    picker.showPopover(&hidden, "", KEPoint{}, nullptr, "", &library_);
    EXPECT_EQ(delegate.events.back(), "cancel");
    EXPECT_EQ(std::count(delegate.events.begin(), delegate.events.end(), "cancel"), 1);
}

TEST_F(KEPatchPicker, ShowingAgainWhileOpenReusesThePopover) {
    kepickertest::AnchorWindow shown(QSize(800, 600), QRect(300, 300, 10, 10));
    ASSERT_TRUE(shown.exposed);
    QWidget* anchor = shown.anchor;
    KEPatchPickerController picker;
    picker.showPopover(anchor, "add", KEPoint{}, nullptr, "", &library_);
    KEPopover* first = picker.popover();
    KEPatchPickerPopoverController* content = picker.content();
    picker.showPopover(anchor, "counter", KEPoint{1, 1}, nullptr, "", &library_);
    EXPECT_EQ(picker.popover(), first);
    EXPECT_EQ(picker.content(), content);
    EXPECT_EQ(content->searchText(), "counter");
}

// Writes the open picker to $KE_SCREENSHOT_DIR/patch-picker.png when that folder is given, for people to
// look at.
TEST_F(KEPatchPicker, Screenshot) {
    LibraryFields fields;
    fields.identifier = 900;
    fields.name = "Adder";
    fields.prototype = "local.Adder";
    fields.hotkeys = {"A"};
    fields.about = "Adds its inputs.\n\n- **First**: a number\n- **Second**: another\n\n"
                   "See [the guide](https://docs.lattix.app/documentation/patches/add.html).";
    library_.registerLibraryPatch(libraryPatch(fields), nullptr, nullptr, localSource());
    kepickertest::AnchorWindow shown(QSize(900, 700), QRect(420, 600, 1, 1));
    ASSERT_TRUE(shown.exposed);
    QWidget* anchor = shown.anchor;
    KEPatchPickerController picker;
    picker.showPopover(anchor, "ad", KEPoint{}, nullptr, "", &library_);
    ASSERT_NE(picker.popover(), nullptr);
    QApplication::processEvents();
    const QImage before = picker.popover()->grab().toImage();
    QTest::keyClick(picker.content()->searchField(), Qt::Key_Down);
    QApplication::processEvents();
    const QImage image = picker.popover()->grab().toImage();
    EXPECT_EQ(image.size(), picker.popover()->size() * picker.popover()->devicePixelRatio());
    // The selection moved, and the picture with it.
    EXPECT_NE(image, before);
    if (const char* folder = std::getenv("KE_SCREENSHOT_DIR")) {
        EXPECT_TRUE(image.save(QString::fromUtf8(folder) + "/patch-picker.png"));
    }
}

} // namespace
