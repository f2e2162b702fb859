// The editable label: its three looks and their fallbacks, what asks for a layout pass, the background
// rectangle, clicks through a disabled label, and the text it paints itself until the field needs it.

#include "SharedViews/KEEditableLabelButton.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QImage>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

namespace {

class EditableLabelButtonTest : public ::testing::Test {
  protected:
    EditableLabelButtonTest() {
        label_ = new KEEditableLabelButton(&window_);
        other_ = new QWidget(&window_);
        other_->setFocusPolicy(Qt::StrongFocus);
        other_->setGeometry(150, 60, 10, 10);
        label_->setGeometry(10, 10, 100, 20);
        label_->setForegroundColor(Qt::darkGray);
        label_->setBackgroundColor(Qt::white);
        label_->setHoverForegroundColor(Qt::blue);
        label_->setHoverBackgroundColor(Qt::lightGray);
        label_->setEditingForegroundColor(Qt::red);
        window_.resize(200, 100);
        window_.show();
    }

    QWidget window_;
    KEEditableLabelButton* label_;
    QWidget* other_;
};

TEST_F(EditableLabelButtonTest, LooksInOrderEditingHoverNormal) {
    EXPECT_EQ(label_->currentForegroundColor(), QColor(Qt::darkGray));
    label_->mouseEntered();
    EXPECT_EQ(label_->currentForegroundColor(), QColor(Qt::blue));
    EXPECT_EQ(label_->currentBackgroundColor(), QColor(Qt::lightGray));
    label_->setEditingAppearance(true);
    EXPECT_EQ(label_->currentForegroundColor(), QColor(Qt::red));
    // No editing background: the editing look keeps the normal background.
    EXPECT_EQ(label_->currentBackgroundColor(), QColor(Qt::white));
    label_->setEditingAppearance(false);
    label_->setFocus();
    ASSERT_TRUE(label_->isEditing());
    EXPECT_EQ(label_->currentForegroundColor(), QColor(Qt::red));
    other_->setFocus();
    EXPECT_FALSE(label_->isEditing());
    EXPECT_EQ(label_->currentForegroundColor(), QColor(Qt::blue));
    label_->mouseExited();
    EXPECT_EQ(label_->currentForegroundColor(), QColor(Qt::darkGray));
}

TEST_F(EditableLabelButtonTest, ADisabledLabelUnderThePointerLooksNormalAndLetsClicksThrough) {
    label_->mouseEntered();
    label_->setEnabled(false);
    EXPECT_EQ(label_->currentForegroundColor(), QColor(Qt::darkGray));
    EXPECT_EQ(label_->currentBackgroundColor(), QColor(Qt::white));
    EXPECT_NE(window_.childAt(20, 15), label_);
    label_->setEnabled(true);
    EXPECT_EQ(window_.childAt(20, 15), label_);
}

TEST_F(EditableLabelButtonTest, OnlyChangesOfTheNormalColoursAskForLayout) {
    label_->layoutPass();
    label_->setForegroundColor(Qt::darkGray);
    EXPECT_FALSE(label_->needsLayout());
    label_->setHoverForegroundColor(Qt::green);
    EXPECT_FALSE(label_->needsLayout());
    label_->setForegroundColor(Qt::black);
    EXPECT_TRUE(label_->needsLayout());
    label_->layoutPass();
    label_->setEditingAppearance(true);
    EXPECT_TRUE(label_->needsLayout());
}

TEST_F(EditableLabelButtonTest, BackgroundRectangleAroundTheText) {
    KEEditableLabelButton fresh;
    EXPECT_EQ(fresh.backgroundOpacity(), 0);
    label_->layoutPass();
    EXPECT_EQ(label_->backgroundOpacity(), 1);
    EXPECT_EQ(label_->backgroundRect(), QRectF(-2, -2, 104, 21));
    label_->setEdgeInsets(QMarginsF(1, 2, 3, 4));
    label_->layoutPass();
    EXPECT_EQ(label_->backgroundRect(), QRectF(-1, 0, 100, 15));
    EXPECT_EQ(label_->palette().color(QPalette::Text), QColor(Qt::darkGray));
}

// Counts the repaints a widget asked for while it was painting (Qt posts them for the next turn).
class RepaintsAskedWhilePainting : public QObject {
  public:
    explicit RepaintsAskedWhilePainting(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
    int take() {
        count_ = 0;
        QCoreApplication::sendPostedEvents(widget_, QEvent::UpdateLater);
        return count_;
    }
    bool eventFilter(QObject*, QEvent* event) override {
        count_ += event->type() == QEvent::UpdateLater ? 1 : 0;
        return false;
    }

  private:
    QWidget* widget_;
    int count_ = 0;
};

TEST_F(EditableLabelButtonTest, APaintInTheNewLookAsksForNoSecondPaint) {
    // Each changes the look (and so the text colour) before the next paint, which shows it at once.
    const std::pair<const char*, std::function<void(KEEditableLabelButton&)>> changes[] = {
        {"first paint", [](KEEditableLabelButton&) {}},
        {"normal colour", [](KEEditableLabelButton& label) { label.setForegroundColor(Qt::darkGreen); }},
        {"hover", [](KEEditableLabelButton& label) { label.mouseEntered(); }},
        {"editing look", [](KEEditableLabelButton& label) { label.setEditingAppearance(true); }},
        {"disabled under the pointer",
         [](KEEditableLabelButton& label) {
             label.setEditingAppearance(false);
             label.setEnabled(false);
         }},
    };
    RepaintsAskedWhilePainting repaints(label_);
    // Showing the window asks for one of its own.
    repaints.take();
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        change(*label_);
        EXPECT_TRUE(label_->needsLayout());
        const QColor expected = label_->currentForegroundColor();
        label_->grab();
        EXPECT_EQ(label_->palette().color(QPalette::Text), expected);
        EXPECT_EQ(repaints.take(), 0);
    }
}

TEST_F(EditableLabelButtonTest, TheHostViewsHoverNoticesAreHandledHere) {
    EXPECT_TRUE(ke_wantsLightweightMouseEnteredExitedEvents(label_));
    QEvent enter(QEvent::Enter);
    static_cast<KELightweightMouseEnteredExited*>(label_)->mouseEntered(&enter);
    EXPECT_TRUE(label_->hover());
    QEvent leave(QEvent::Leave);
    static_cast<KELightweightMouseEnteredExited*>(label_)->mouseExited(&leave);
    EXPECT_FALSE(label_->hover());
}

// The field's own text, behind the label's.
QString fieldText(KEEditableLabelButton* label) { return static_cast<QLineEdit*>(label)->text(); }

TEST_F(EditableLabelButtonTest, ThePaintedTextLooksAsTheFieldWouldShowIt) {
    const Qt::Alignment alignments[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight,
                                        Qt::AlignRight | Qt::AlignTop, Qt::AlignLeft | Qt::AlignBottom};
    // Glyphs that may reach above or below the font's line (brackets, accented capitals) can make it taller.
    const QString texts[] = {"3.93", "W:320 H:240 D:Auto", "A text far too long for the label to show whole",
                             "control\x01and\nbreak", "", "|[({_})]|",
                             QString::fromUtf8("\u00c5\u00c9g|")};
    for (const Qt::Alignment alignment : alignments) {
        for (const QString& text : texts) {
            SCOPED_TRACE((text + " alignment " + QString::number(alignment)).toStdString());
            label_->setAlignment(alignment);
            // The field scrolls from where its last paint left it; a short text first brings it home.
            static_cast<QLineEdit*>(label_)->setText("-");
            label_->grab();
            label_->setText(text);
            ASSERT_TRUE(label_->paintsOwnText());
            const QImage painted = label_->grab().toImage();
            static_cast<QLineEdit*>(label_)->setText(text);
            ASSERT_FALSE(label_->paintsOwnText());
            EXPECT_EQ(painted, label_->grab().toImage());
        }
    }
}

// A label that is not edited reads from the start of a text too wide for it: elided at its end (the
// default), at its start or middle when asked, or clipped at its end; a text that fits shows whole.
TEST_F(EditableLabelButtonTest, ATextTooWideReadsFromItsStartWhileNotEdited) {
    using kelvo::quiltwork::QWLineBreakMode;
    enum class Shown { Whole, ElidedAtEnd, ElidedAtStart, ElidedInMiddle };
    struct Case {
        QString text;
        double widthInTexts; // the label's width as a part of the text's own width
        QWLineBreakMode mode;
        Shown shown;
    };
    const Case cases[] = {
        {"200.23", 2, QWLineBreakMode::TruncatingTail, Shown::Whole},
        {"200.23", 0.7, QWLineBreakMode::TruncatingTail, Shown::ElidedAtEnd},
        {"300.85", 0.7, QWLineBreakMode::TruncatingTail, Shown::ElidedAtEnd},
        {"-12345.678", 0.5, QWLineBreakMode::TruncatingTail, Shown::ElidedAtEnd},
        {"-12345.678", 0.5, QWLineBreakMode::TruncatingHead, Shown::ElidedAtStart},
        {"-12345.678", 0.5, QWLineBreakMode::TruncatingMiddle, Shown::ElidedInMiddle},
        {"-12345.678", 0.5, QWLineBreakMode::Clipping, Shown::Whole},
        {"-12345.678", 0.5, QWLineBreakMode::WordWrapping, Shown::Whole},
        {"Ease In Out Elastic", 0.4, QWLineBreakMode::TruncatingTail, Shown::ElidedAtEnd},
    };
    const QString ellipsis(QChar(0x2026));
    for (const Qt::Alignment alignment : {Qt::AlignLeft, Qt::AlignRight}) {
        for (const Case& c : cases) {
            SCOPED_TRACE((c.text + " at " + QString::number(c.widthInTexts) + " mode " +
                          QString::number(static_cast<int>(c.mode)) + " alignment " +
                          QString::number(alignment))
                             .toStdString());
            label_->setAlignment(alignment);
            label_->setLineBreakMode(static_cast<int>(c.mode));
            // Room for the field's margins and caret besides the text.
            const int textWidth = label_->fontMetrics().horizontalAdvance(c.text);
            label_->resize(static_cast<int>(textWidth * c.widthInTexts) + (c.widthInTexts >= 1 ? 8 : 0), 20);
            label_->setText(c.text);
            const QString visible = label_->visibleText();
            switch (c.shown) {
            case Shown::Whole: EXPECT_EQ(visible, c.text); break;
            case Shown::ElidedAtEnd:
                ASSERT_TRUE(visible.endsWith(ellipsis)) << visible.toStdString();
                EXPECT_TRUE(c.text.startsWith(visible.chopped(1))) << visible.toStdString();
                EXPECT_GE(visible.size(), 2) << "too short to read";
                break;
            case Shown::ElidedAtStart:
                ASSERT_TRUE(visible.startsWith(ellipsis)) << visible.toStdString();
                EXPECT_TRUE(c.text.endsWith(visible.mid(1))) << visible.toStdString();
                break;
            case Shown::ElidedInMiddle:
                EXPECT_TRUE(visible.contains(ellipsis) && visible.front() == c.text.front() &&
                            visible.back() == c.text.back())
                    << visible.toStdString();
                break;
            }
            if (c.shown != Shown::Whole) {
                EXPECT_LT(label_->fontMetrics().horizontalAdvance(visible), label_->width());
            }

            // What is painted is that line: the same as a label that shows the shorter line, which fits;
            // a clipped line shows as the start of a label wide enough for all of it (its rounded right
            // corner aside).
            const QImage painted = label_->grab().toImage();
            const bool clipped = c.shown == Shown::Whole && c.widthInTexts < 1;
            KEEditableLabelButton same(&window_);
            same.setGeometry(QRect(label_->pos(), QSize(clipped ? textWidth + 8 : label_->width(), 20)));
            same.setAlignment(clipped ? Qt::AlignLeft : alignment);
            same.setForegroundColor(Qt::darkGray);
            same.setBackgroundColor(Qt::white);
            same.show();
            same.setText(visible);
            const QRect compared(0, 0, label_->width() - (clipped ? 3 : 0), 20);
            EXPECT_EQ(painted.copy(compared), same.grab().toImage().copy(compared));
        }
    }
}

// Editing is a line edit's: the whole text, the caret at its end and the line scrolled to it; once editing
// ends, the field's own text reads from its start again.
TEST_F(EditableLabelButtonTest, EditingShowsTheWholeLineAndItsEndAfterwardsItsStart) {
    const QString text = "A value far too long for the label to show whole";
    label_->setText(text);
    const QImage notEdited = label_->grab().toImage();
    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    label_->setFocus();
    ASSERT_TRUE(label_->isEditing());
    EXPECT_EQ(label_->visibleText(), text);
    EXPECT_EQ(label_->cursorPosition(), text.size());
    QTest::keyClick(label_, Qt::Key_End);
    QTest::keyClicks(label_, "9");
    EXPECT_EQ(label_->text(), text + "9");
    other_->setFocus();
    ASSERT_FALSE(label_->isEditing());
    ASSERT_FALSE(label_->paintsOwnText());
    EXPECT_TRUE(label_->visibleText().startsWith("A value"));
    // The field's own text paints as the stored one would.
    const QImage afterEditing = label_->grab().toImage();
    label_->setText(text + "9");
    ASSERT_TRUE(label_->paintsOwnText());
    EXPECT_EQ(afterEditing, label_->grab().toImage());
    label_->setText(text);
    EXPECT_EQ(notEdited, label_->grab().toImage());
}

TEST_F(EditableLabelButtonTest, ThePaintedTextFollowsTheFontAndComesBackUnchanged) {
    // The same text in another font, and a text shown again after another, paint as the field would, and
    // a second paint of the same text paints the same.
    struct Step {
        QString text;
        int pointSize;
    };
    const Step steps[] = {{"12.5", 10}, {"12.5", 14}, {"7", 14}, {"12.5", 14}, {"12.5", 10}};
    for (const Step& step : steps) {
        SCOPED_TRACE((step.text + " at " + QString::number(step.pointSize)).toStdString());
        QFont font = label_->font();
        font.setPointSize(step.pointSize);
        label_->setFont(font);
        static_cast<QLineEdit*>(label_)->setText("-");
        label_->grab();
        label_->setText(step.text);
        ASSERT_TRUE(label_->paintsOwnText());
        const QImage painted = label_->grab().toImage();
        label_->grab(); // a second paint of the same text
        EXPECT_EQ(label_->grab().toImage(), painted);
        static_cast<QLineEdit*>(label_)->setText(step.text);
        EXPECT_EQ(painted, label_->grab().toImage());
    }
}

// The label keeps the measure of the text it painted last: a change of text or of any part of the font
// paints as a label that measures afresh, placed (right aligned) and elided by the new measure.
TEST_F(EditableLabelButtonTest, ARepaintFollowsANewTextOrFont) {
    struct Step {
        QString text;
        int pointSize;
        bool bold;
        qreal letterSpacing; // percent
    };
    const Step steps[] = {
        {"12.5", 10, false, 100}, {"12.5", 10, true, 100}, {"12.5", 10, true, 150}, {"12.55", 10, true, 150},
        {"W:320 H:240 D:Auto", 10, true, 150}, {"W:320 H:240 D:Auto", 10, false, 100},
        {"12.5", 14, false, 100}, {"12.5", 10, false, 100},
    };
    label_->setAlignment(Qt::AlignRight);
    for (const Step& step : steps) {
        SCOPED_TRACE((step.text + " at " + QString::number(step.pointSize) + (step.bold ? " bold" : "") +
                      " spacing " + QString::number(step.letterSpacing))
                         .toStdString());
        QFont font = label_->font();
        font.setPointSize(step.pointSize);
        font.setBold(step.bold);
        font.setLetterSpacing(QFont::PercentageSpacing, step.letterSpacing);
        label_->setFont(font);
        label_->setText(step.text);
        ASSERT_TRUE(label_->paintsOwnText());
        const QImage painted = label_->grab().toImage();

        KEEditableLabelButton fresh(&window_);
        fresh.setGeometry(label_->geometry());
        fresh.setAlignment(Qt::AlignRight);
        fresh.setForegroundColor(Qt::darkGray);
        fresh.setBackgroundColor(Qt::white);
        fresh.setFont(font);
        fresh.show();
        fresh.setText(step.text);
        EXPECT_EQ(label_->visibleText(), fresh.visibleText());
        EXPECT_EQ(painted, fresh.grab().toImage());
    }
}

// Labels keep the measures of the texts they painted for one another: a label showing the text another
// showed in another font (size, weight, spacing) measures it in its own, and paints it as its field would.
TEST_F(EditableLabelButtonTest, LabelsInOtherFontsPaintTheSameTextInTheirOwn) {
    struct Look {
        int pointSize;
        bool bold;
        qreal letterSpacing; // percent
    };
    const Look looks[] = {
        {10, false, 100}, {14, false, 100}, {10, true, 100}, {10, false, 150}, {20, true, 120}};
    for (const Qt::Alignment alignment : {Qt::AlignLeft, Qt::AlignRight}) {
        for (const QString& text : {QString("181"), QString("W:320 H:240")}) {
            for (const Look& look : looks) {
                SCOPED_TRACE((text + " at " + QString::number(look.pointSize) + (look.bold ? " bold" : "") +
                              " spacing " + QString::number(look.letterSpacing) + " alignment " +
                              QString::number(alignment))
                                 .toStdString());
                KEEditableLabelButton label(&window_);
                label.setGeometry(10, 40, 180, 40);
                label.setAlignment(alignment);
                label.setForegroundColor(Qt::darkGray);
                label.setBackgroundColor(Qt::white);
                QFont font = label.font();
                font.setPointSize(look.pointSize);
                font.setBold(look.bold);
                font.setLetterSpacing(QFont::PercentageSpacing, look.letterSpacing);
                label.setFont(font);
                label.show();
                label.setText(text);
                ASSERT_TRUE(label.paintsOwnText());
                const QImage painted = label.grab().toImage();
                static_cast<QLineEdit&>(label).setText(text);
                ASSERT_FALSE(label.paintsOwnText());
                EXPECT_EQ(painted, label.grab().toImage());
            }
        }
    }
}

TEST_F(EditableLabelButtonTest, AStoredTextReachesTheFieldWhenEditingBegins) {
    label_->setText("Stored");
    EXPECT_TRUE(label_->paintsOwnText());
    EXPECT_EQ(label_->text(), "Stored");
    EXPECT_EQ(label_->property("text").toString(), "Stored");
    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    label_->setFocus();
    ASSERT_TRUE(label_->isEditing());
    EXPECT_FALSE(label_->paintsOwnText());
    EXPECT_EQ(fieldText(label_), "Stored");
    EXPECT_EQ(label_->cursorPosition(), 6);
    // While editing the field takes a new text at once.
    label_->setText("Live");
    EXPECT_FALSE(label_->paintsOwnText());
    EXPECT_EQ(fieldText(label_), "Live");
    other_->setFocus();
    label_->setProperty("text", "Later");
    EXPECT_TRUE(label_->paintsOwnText());
    EXPECT_EQ(label_->text(), "Later");
}

TEST_F(EditableLabelButtonTest, EventsThatWorkOnTheTextGiveItToTheFieldFirst) {
    const std::function<std::unique_ptr<QEvent>()> events[] = {
        [] { return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"); },
        [] {
            return std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                                                 Qt::LeftButton, Qt::NoModifier);
        },
        [] { return std::make_unique<QInputMethodQueryEvent>(Qt::ImSurroundingText); },
    };
    for (const auto& make : events) {
        label_->setText("Abc");
        ASSERT_TRUE(label_->paintsOwnText());
        const std::unique_ptr<QEvent> event = make();
        SCOPED_TRACE(static_cast<int>(event->type()));
        QCoreApplication::sendEvent(label_, event.get());
        EXPECT_FALSE(label_->paintsOwnText());
        EXPECT_TRUE(fieldText(label_).startsWith("Abc"));
        EXPECT_EQ(label_->text(), fieldText(label_));
        other_->setFocus();
    }
    // A key typed into a stored text lands after it.
    label_->setText("Abc");
    QKeyEvent typeX(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    QCoreApplication::sendEvent(label_, &typeX);
    EXPECT_EQ(label_->text(), "Abcx");
}

TEST_F(EditableLabelButtonTest, TheFieldsOwnSetterHasTheLastWord) {
    label_->setText("Stored");
    static_cast<QLineEdit*>(label_)->setText("Direct");
    EXPECT_FALSE(label_->paintsOwnText());
    EXPECT_EQ(label_->text(), "Direct");
    // A placeholder and tab stops are the field's to draw.
    label_->setText("With\ttab");
    EXPECT_FALSE(label_->paintsOwnText());
    EXPECT_EQ(fieldText(label_), "With\ttab");
    label_->setPlaceholderText("Name");
    label_->setText("");
    EXPECT_FALSE(label_->paintsOwnText());
    EXPECT_EQ(fieldText(label_), "");
}

} // namespace
