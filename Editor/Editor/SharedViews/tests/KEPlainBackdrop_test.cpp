// Views that fill themselves with the plain colour behind them: which views find it, and that a label
// repainted alone on its backdrop (a node's body, a panel's plain background) leaves the window as a full
// repaint draws it.

#include "SharedViews/KEEditableLabelButton.h"
#include "SharedViews/KEPlainBackdrop.h"
#include "SharedViews/KESplitView.h"

#include "Paneware/KEScrollView.h"
#include "Paneware/KEView.h"
#include "Quiltwork/drawing_values.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QFont>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QMap>
#include <QObject>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QPixmap>
#include <QRect>
#include <QRectF>
#include <QScreen>
#include <QSize>
#include <QString>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <initializer_list>

#include <functional>
#include <optional>

namespace {

const QColor kCanvas(20, 24, 28);
const QColor kEdge(200, 120, 40);
const QColor kBody(52, 56, 62);
const QColor kFill(30, 90, 60);
const QColor kSeeThrough(255, 255, 255, 204);

// `above` blended over the opaque `below`, as the window's raster engine blends it.
QColor blended(const QColor& below, const QColor& above) {
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(below);
    QPainter(&pixel).fillRect(pixel.rect(), above);
    return pixel.pixelColor(0, 0);
}

void setBackground(QWidget& view, const QBrush& brush) {
    QPalette palette = view.palette();
    palette.setBrush(view.backgroundRole(), brush);
    view.setPalette(palette);
    view.setAutoFillBackground(true);
}

// A node-like view: a two-point edge around a plain body, which it offers as its backdrop.
class BodyView final : public QWidget, public KEPlainBackdrop {
  public:
    explicit BodyView(QWidget* parent) : QWidget(parent) {}
    QColor body = kBody;
    std::optional<QColor> plainColorCovering(const QRect& rect) const override {
        if (body.alpha() < 255 || !this->rect().adjusted(2, 2, -2, -2).contains(rect)) {
            return std::nullopt;
        }
        return body;
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), kEdge);
        painter.fillRect(rect().adjusted(2, 2, -2, -2), body);
    }
};

class CanvasView final : public QWidget {
  public:
    CanvasView() {
        resize(240, 120);
        // The window keeps the focus: a label that has it is being edited.
        setFocusPolicy(Qt::StrongFocus);
        setFocus();
    }

  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kCanvas); }
};

class Container final : public QWidget, public KEDrawsNothing {
  public:
    using QWidget::QWidget;
};

// A view that draws a mark over a part of itself, and can draw it again.
class MarkView final : public QWidget, public KEDrawsAgain {
  public:
    MarkView(QWidget* parent, const QRect& mark) : QWidget(parent), mark_(mark) {}
    bool drawsAgainNow() const override { return true; }
    void drawAgain(QPainter& painter) const override { painter.fillRect(mark_, kEdge); }
    bool drawsWithin(const QRect& part) const override { return part.intersects(mark_); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        drawAgain(painter);
    }

  private:
    QRect mark_;
};

// Counts the paints each view is sent.
class PaintCounter final : public QObject {
  public:
    QMap<QObject*, int> paints;

  protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints[object];
        }
        return false;
    }
};

class PlainBackdropTest : public ::testing::Test {
  protected:
    PlainBackdropTest() {
        body_ = new BodyView(&canvas_);
        body_->setGeometry(20, 20, 160, 60);
        holder_ = new KEView(body_);
        holder_->setGeometry(30, 20, 60, 16);
        label_ = new KEEditableLabelButton(holder_);
        label_->setGeometry(-2, 0, 64, 16);
        label_->setForegroundColor(Qt::white);
    }

    // What the window shows, as the backing store holds it.
    QImage shown() {
        return canvas_.windowHandle()->screen()->grabWindow(canvas_.winId()).toImage().convertToFormat(
            QImage::Format_RGB32);
    }
    // What a full repaint shows with the label painted over what lies behind it, not filling itself.
    QImage repaintedInFull() {
        label_->forgetBackdrop(*label_);
        canvas_.repaint();
        return shown();
    }
    void showWindow() {
        canvas_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas_));
        QApplication::processEvents();
    }

    CanvasView canvas_;
    BodyView* body_;
    KEView* holder_;
    KEEditableLabelButton* label_;
};

TEST_F(PlainBackdropTest, AViewFindsThePlainColourOnlyThroughViewsThatDrawNothing) {
    canvas_.show();
    const auto colour = [&] { return KEPlainColorBehind(*label_); };
    EXPECT_EQ(colour(), kBody) << "through a plain view, clipped to it";

    const struct {
        const char* name;
        std::function<void()> change;
        std::optional<QColor> expected;
    } cases[] = {
        {"on the edge", [&] { holder_->move(0, 20); }, std::nullopt},
        {"a view drawn before it overlaps",
         [&] {
             auto* below = new QWidget(body_);
             below->setGeometry(40, 25, 10, 10);
             below->lower();
             below->show();
         },
         std::nullopt},
        {"a view drawn after it overlaps (Qt repaints it over the label)",
         [&] {
             auto* above = new QWidget(body_);
             above->setGeometry(40, 25, 10, 10);
             above->raise();
             above->show();
         },
         kBody},
        {"inside a container that draws nothing",
         [&] {
             auto* container = new Container(body_);
             container->setGeometry(30, 20, 60, 16);
             holder_->setParent(container);
             holder_->setGeometry(0, 0, 60, 16);
             container->show();
             holder_->show();
         },
         kBody},
        {"a plain view drawn before it covers it with a see-through fill",
         [&] {
             auto* below = new KEView(body_);
             below->setGeometry(body_->rect().adjusted(2, 2, -2, -2));
             setBackground(*below, kSeeThrough);
             below->lower();
             below->show();
         },
         blended(kBody, kSeeThrough)},
        {"a label drawn before it reaches into it, which it draws again",
         [&] {
             auto* caption = new KEEditableLabelButton(body_);
             caption->setGeometry(20, 20, 12, 16);
             caption->setText(QStringLiteral("X"));
             caption->lower();
             caption->show();
         },
         kBody},
        {"such a label beneath a see-through fill",
         [&] {
             auto* caption = new KEEditableLabelButton(body_);
             caption->setGeometry(20, 20, 12, 16);
             caption->setText(QStringLiteral("X"));
             caption->lower();
             caption->show();
             setBackground(*holder_, kSeeThrough);
         },
         std::nullopt},
        {"a view drawn before it reaches into it, drawing nothing there, beneath a see-through fill",
         [&] {
             auto* below = new MarkView(body_, QRect(0, 0, 6, 16));
             below->setGeometry(20, 20, 30, 16);
             below->lower();
             below->show();
             setBackground(*holder_, kSeeThrough);
         },
         blended(kBody, kSeeThrough)},
        {"such a view drawing where it reaches in",
         [&] {
             auto* below = new MarkView(body_, QRect(0, 0, 11, 16));
             below->setGeometry(20, 20, 30, 16);
             below->lower();
             below->show();
             setBackground(*holder_, kSeeThrough);
         },
         std::nullopt},
        {"a plain view drawn before it fills a part of it",
         [&] {
             auto* below = new KEView(body_);
             below->setGeometry(40, 25, 10, 10);
             setBackground(*below, kFill);
             below->lower();
             below->show();
         },
         std::nullopt},
        {"a plain view drawn before it holds a view there",
         [&] {
             auto* below = new KEView(body_);
             below->setGeometry(body_->rect().adjusted(2, 2, -2, -2));
             (new QWidget(below))->setGeometry(40, 20, 10, 10);
             below->lower();
             below->show();
         },
         std::nullopt},
        {"inside a view that may draw", [&] { holder_->setParent(new QWidget(body_)); }, std::nullopt},
        {"inside a view that fills its background", [&] { setBackground(*holder_, kFill); }, kFill},
        {"inside a view that fills its background see-through", [&] { setBackground(*holder_, kSeeThrough); },
         blended(kBody, kSeeThrough)},
        {"inside a view that fills its background with a pattern",
         [&] { setBackground(*holder_, QBrush(kFill, Qt::Dense4Pattern)); }, std::nullopt},
        {"inside a view with an opacity", [&] { holder_->setAlpha(0.5); }, std::nullopt},
        {"a translucent body", [&] { body_->body.setAlpha(200); }, std::nullopt},
        {"on a body with an opacity", [&] { body_->setGraphicsEffect(new QGraphicsOpacityEffect); },
         std::nullopt},
        {"hidden", [&] { label_->hide(); }, std::nullopt},
        {"clipped away", [&] { label_->move(100, 0); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        holder_->show();
        EXPECT_EQ(colour(), c.expected);
        // Back to the label on the body, through the plain view.
        holder_->setParent(body_);
        holder_->setGeometry(30, 20, 60, 16);
        holder_->setAutoFillBackground(false);
        holder_->setPalette(QPalette());
        holder_->setAlpha(1);
        holder_->show();
        label_->setGeometry(-2, 0, 64, 16);
        label_->show();
        body_->body = kBody;
        body_->setGraphicsEffect(nullptr);
        for (QWidget* other : body_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other != holder_) {
                delete other;
            }
        }
        ASSERT_EQ(colour(), kBody);
    }
}

// A new text on the body repaints the label alone, and the window then shows what a full repaint draws;
// so it does when the body's look changed behind the label, or when the label left the plain part
// without the body knowing.
TEST_F(PlainBackdropTest, ALabelRepaintedAloneShowsWhatAFullRepaintDraws) {
    label_->setText(QStringLiteral("12"));
    showWindow();
    PaintCounter counter;
    for (QWidget* view : canvas_.findChildren<QWidget*>()) {
        view->installEventFilter(&counter);
    }
    canvas_.installEventFilter(&counter);

    label_->setText(QStringLiteral("345"));
    QApplication::processEvents();
    EXPECT_TRUE(label_->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_EQ(counter.paints.value(label_), 1);
    EXPECT_EQ(counter.paints.value(body_), 0);
    EXPECT_EQ(counter.paints.value(holder_), 0);
    EXPECT_EQ(counter.paints.value(&canvas_), 0);
    const QImage alone = shown();
    ASSERT_EQ(alone.size(), canvas_.size());
    EXPECT_EQ(alone.pixelColor(24, 24), kBody);
    EXPECT_EQ(alone, repaintedInFull());

    // The body turns translucent and says so: the label no longer paints itself alone.
    body_->body = QColor(90, 30, 30, 128);
    KEPlainBackdrop::backdropChanged(*body_);
    body_->update();
    label_->setText(QStringLiteral("6"));
    QApplication::processEvents();
    EXPECT_FALSE(label_->testAttribute(Qt::WA_OpaquePaintEvent));
    const QImage translucent = shown();
    EXPECT_EQ(translucent, repaintedInFull());

    // Back on a plain body, the label moves onto the edge unannounced: its next paint sees it and has what
    // lies behind it repainted.
    body_->body = kBody;
    body_->update();
    label_->setText(QStringLiteral("78"));
    QApplication::processEvents();
    ASSERT_TRUE(label_->testAttribute(Qt::WA_OpaquePaintEvent));
    holder_->move(1, 20);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_FALSE(label_->testAttribute(Qt::WA_OpaquePaintEvent));
    const QImage moved = shown();
    EXPECT_EQ(moved, repaintedInFull());
}

// A port's drag target in the layers panel: a mark while a connection is dragged over it, nothing else.
class TargetView final : public QWidget, public KEDrawsNothing {
  public:
    using QWidget::QWidget;
    void setTarget(bool target) {
        target_ = target;
        KEPlainBackdrop::backdropChanged(*this);
        update();
    }
    bool drawsNothingNow() const override { return !target_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (target_) {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(kEdge, 2));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
        }
    }

  private:
    bool target_ = false;
};

const QColor kSidebar(236, 236, 236);

// A caption that counts the times it is drawn again under a later view.
class CaptionLabel final : public KEEditableLabelButton {
  public:
    using KEEditableLabelButton::KEEditableLabelButton;
    mutable int drawnAgain = 0;
    void drawAgain(QPainter& painter) const override {
        ++drawnAgain;
        KEEditableLabelButton::drawAgain(painter);
    }
};

// The layers panel's fixed inspector as the panel builds it: the panel's plain colour, a split view, a
// pane whose first view fills it see-through white, a scroll view whose viewport fills itself with
// nothing, its document, and a port's drag target holding the caption of a value and, inside two views
// that draw nothing, the value's field.
class PanelTest : public ::testing::Test {
  protected:
    PanelTest() {
        window_.resize(320, 160);
        window_.setFocusPolicy(Qt::StrongFocus);
        window_.setFocus();
        sidebar_ = new KEView(&window_);
        sidebar_->setGeometry(window_.rect());
        setBackground(*sidebar_, kSidebar);
        auto* split = new KESplitView(sidebar_);
        split->setOrientation(Qt::Vertical);
        split->setGeometry(sidebar_->rect());
        auto* pane = new KEView;
        split->addWidget(pane);
        tint_ = new KEView(pane);
        tint_->setGeometry(0, 0, 320, 160);
        setBackground(*tint_, kSeeThrough);
        auto* scroll = new KEScrollView(pane);
        scroll->setGeometry(0, 20, 320, 140);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setBackgroundColor(Qt::transparent);
        auto* document = new KEView;
        document->resize(300, 120);
        scroll->setWidget(document);
        document->setAutoFillBackground(false);
        target_ = new TargetView(document);
        target_->setGeometry(20, 10, 120, 17);
        caption_ = new CaptionLabel(target_);
        caption_->setGeometry(-2, 0, 13, 17);
        caption_->setForegroundColor(Qt::darkGray);
        caption_->setHoverBackgroundColor(QColor(200, 200, 230));
        host_ = new Container(target_);
        host_->setGeometry(14, 0, 100, 17);
        auto* holder = new KEView(host_);
        holder->setGeometry(0, 0, 100, 17);
        field_ = new KEEditableLabelButton(holder);
        field_->setGeometry(-2, 0, 104, 17);
        field_->setForegroundColor(Qt::black);
        caption_->setText(QStringLiteral("X"));
        field_->setText(QStringLiteral("12"));
    }

    QImage shown() {
        return window_.windowHandle()
            ->screen()
            ->grabWindow(window_.winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // Every view repainted, the field over what Qt paints behind it. (A repaint of the window alone leaves
    // out what its opaque views cover.)
    QImage repaintedInFull() {
        field_->forgetBackdrop(*field_);
        for (QWidget* view : window_.findChildren<QWidget*>()) {
            view->update();
        }
        QApplication::processEvents();
        return shown();
    }
    void showWindow() {
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
        QApplication::processEvents();
        for (QWidget* view : window_.findChildren<QWidget*>()) {
            view->installEventFilter(&counter_);
        }
        window_.installEventFilter(&counter_);
    }
    // Shows a new value and lets Qt paint it; whether the field alone was painted.
    bool showValue(const QString& text) {
        counter_.paints.clear();
        field_->setText(text);
        QApplication::processEvents();
        return counter_.paints.size() == 1 && counter_.paints.value(field_) == 1;
    }

    QWidget window_;
    KEView* sidebar_;
    KEView* tint_;
    TargetView* target_;
    CaptionLabel* caption_;
    Container* host_;
    KEEditableLabelButton* field_;
    PaintCounter counter_;
};

// A new value repaints the field alone, filled with the panel's colour under the see-through white, and
// the window shows what a full repaint draws; so it does when the panel's colours change.
TEST_F(PanelTest, AValueOnThePanelIsRepaintedAloneAsAFullRepaintDrawsIt) {
    showWindow();
    EXPECT_EQ(KEPlainColorBehind(*field_), blended(kSidebar, kSeeThrough));
    EXPECT_TRUE(showValue(QStringLiteral("345")));
    EXPECT_TRUE(field_->testAttribute(Qt::WA_OpaquePaintEvent));
    const QImage alone = shown();
    ASSERT_EQ(alone.size(), window_.size());
    EXPECT_EQ(alone.pixelColor(field_->mapTo(&window_, QPoint(90, 8))), blended(kSidebar, kSeeThrough));
    EXPECT_EQ(alone, repaintedInFull());

    const std::pair<QWidget*, QColor> changes[] = {
        {sidebar_, QColor(40, 44, 52)}, {tint_, QColor(0, 0, 0, 60)}, {tint_, QColor(255, 255, 255, 0)}};
    for (const auto& [view, colour] : changes) {
        SCOPED_TRACE(colour.name(QColor::HexArgb).toStdString());
        setBackground(*view, colour);
        QApplication::processEvents();
        EXPECT_TRUE(showValue(QStringLiteral("-6.25")));
        EXPECT_TRUE(showValue(QStringLiteral("7")));
        EXPECT_EQ(shown(), repaintedInFull());
    }
}

// While a connection is dragged over the port, its mark shows under the field, which is then painted over
// what Qt paints behind it; once the mark is gone, the field is repainted alone again.
TEST_F(PanelTest, ADragTargetsMarkShowsUnderTheField) {
    showWindow();
    ASSERT_TRUE(showValue(QStringLiteral("345")));
    target_->setTarget(true);
    EXPECT_FALSE(field_->testAttribute(Qt::WA_OpaquePaintEvent)) << "told before its next paint";
    QApplication::processEvents();
    const QImage marked = shown();
    EXPECT_NE(marked.pixelColor(field_->mapTo(&window_, QPoint(40, 1))), blended(kSidebar, kSeeThrough));
    EXPECT_EQ(marked, repaintedInFull());
    EXPECT_FALSE(showValue(QStringLiteral("6")));
    EXPECT_FALSE(field_->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_EQ(shown(), repaintedInFull());

    target_->setTarget(false);
    QApplication::processEvents();
    EXPECT_TRUE(showValue(QStringLiteral("78")));
    EXPECT_EQ(shown(), repaintedInFull());
}

// The caption's bounds reach two points into the value's host, as a label's view reaches past its frame:
// the field draws the caption's part again over the colour behind it, in every look the caption takes, and
// is still repainted alone; a caption it cannot draw again (one being edited) has it painted over what Qt
// paints behind it.
TEST_F(PanelTest, ACaptionReachingIntoTheFieldIsDrawnAgainUnderIt) {
    host_->move(9, 0);
    showWindow();
    const QPoint strip = field_->mapTo(&window_, QPoint(3, 3));
    const auto shownAlone = [&](const QString& value) {
        EXPECT_TRUE(showValue(value));
        EXPECT_TRUE(field_->testAttribute(Qt::WA_OpaquePaintEvent));
        const QImage alone = shown();
        EXPECT_EQ(alone, repaintedInFull());
        return alone;
    };
    shownAlone(QStringLiteral("345"));

    // The hover colour is taken at the caption's next layout pass, as the caption draws it itself.
    const struct {
        const char* name;
        std::function<void()> change;
        std::optional<QColor> strip; // the caption's part of the field, where nothing else is drawn there
    } looks[] = {
        {"hovered", [&] { caption_->mouseEntered(); }, QColor(200, 200, 230)},
        {"another hover colour", [&] { caption_->setHoverBackgroundColor(QColor(90, 160, 90)); },
         std::nullopt},
        {"another text", [&] { caption_->setText(QStringLiteral("W")); }, std::nullopt},
        {"no longer hovered", [&] { caption_->mouseExited(); }, blended(kSidebar, kSeeThrough)},
    };
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name);
        look.change();
        QApplication::processEvents();
        EXPECT_EQ(shown(), repaintedInFull());
        const QImage alone = shownAlone(QStringLiteral("-6.25"));
        shownAlone(QStringLiteral("7"));
        if (look.strip) {
            EXPECT_EQ(alone.pixelColor(strip), *look.strip);
        }
    }

    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    ASSERT_TRUE(showValue(QStringLiteral("9")));
    caption_->setFocus();
    ASSERT_TRUE(caption_->isEditing());
    EXPECT_FALSE(field_->testAttribute(Qt::WA_OpaquePaintEvent)) << "told before its next paint";
    QApplication::processEvents();
    EXPECT_EQ(shown(), repaintedInFull());
    EXPECT_FALSE(showValue(QStringLiteral("8")));
    EXPECT_FALSE(field_->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_EQ(shown(), repaintedInFull());
}

// A caption whose background and text stay out of the two points it reaches into the field draws
// nothing there: the field leaves it out and is repainted alone, as a full repaint draws it. Whatever
// brings its text or background over that part has it drawn again, even asked before the caption is next
// painted (a look not laid out yet included). Texts too wide are clipped, not elided: they show whole up
// to the caption's end.
TEST_F(PanelTest, ACaptionDrawingNothingInTheFieldIsLeftOut) {
    host_->move(9, 0);
    QFont font = caption_->font();
    font.setPixelSize(12);
    caption_->setFont(font);
    caption_->setLineBreakMode(static_cast<int>(kelvo::quiltwork::QWLineBreakMode::Clipping));
    showWindow();
    // The caption's part of the field, in its own coordinates.
    const auto part = [&] {
        return caption_->rect() &
               QRect(caption_->mapFrom(&window_, field_->mapTo(&window_, QPoint(2, 0))), QSize(200, 17));
    };
    ASSERT_EQ(part(), QRect(11, 0, 2, 17));

    QFont larger = font;
    larger.setPixelSize(18);
    const QColor plain = blended(kSidebar, kSeeThrough);
    const QColor hover(200, 200, 230);
    const struct {
        const char* name;
        std::function<void()> change;
        bool drawnAgain;
        std::optional<QColor> strip; // the caption's part of the field, above the field's text
    } steps[] = {
        {"a short text", [] {}, false, plain},
        {"a wider text", [&] { caption_->setText(QStringLiteral("W")); }, true, std::nullopt},
        {"the short text again", [&] { caption_->setText(QStringLiteral("X")); }, false, plain},
        {"text margins moving it over", [&] { caption_->setTextMargins(3, 0, -3, 0); }, true, std::nullopt},
        {"no text margins", [&] { caption_->setTextMargins(0, 0, 0, 0); }, false, plain},
        {"a larger font", [&] { caption_->setFont(larger); }, true, std::nullopt},
        {"the font again", [&] { caption_->setFont(font); }, false, plain},
        {"wider, reaching five points into the field",
         [&] {
             caption_->setGeometry(-2, 0, 21, 17);
             host_->move(14, 0);
         },
         false, plain},
        {"aligned to its end", [&] { caption_->setAlignment(Qt::AlignRight); }, true, std::nullopt},
        {"centred", [&] { caption_->setAlignment(Qt::AlignHCenter); }, false, plain},
        {"hovered, its background over the field", [&] { caption_->mouseEntered(); }, true, hover},
        {"no longer hovered", [&] { caption_->mouseExited(); }, false, plain},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        if (step.drawnAgain) {
            EXPECT_TRUE(caption_->drawsWithin(part())) << "before it is painted";
        }
        QApplication::processEvents();
        EXPECT_EQ(caption_->drawsWithin(part()), step.drawnAgain);
        EXPECT_EQ(shown(), repaintedInFull());
        for (const QString& value : {QStringLiteral("-6.25"), QStringLiteral("7")}) {
            caption_->drawnAgain = 0;
            EXPECT_TRUE(showValue(value));
            EXPECT_TRUE(field_->testAttribute(Qt::WA_OpaquePaintEvent));
            EXPECT_EQ(caption_->drawnAgain > 0, step.drawnAgain);
            const QImage alone = shown();
            if (step.strip) {
                EXPECT_EQ(alone.pixelColor(field_->mapTo(&window_, QPoint(2, 1))), *step.strip);
            }
            EXPECT_EQ(alone, repaintedInFull());
        }
    }
}

} // namespace
