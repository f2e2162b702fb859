// Views that fill themselves with the plain colour behind them: which views find it, and that a label
// repainted alone on its backdrop leaves the window as a full repaint draws it.

#include "SharedViews/KEEditableLabelButton.h"
#include "SharedViews/KEPlainBackdrop.h"

#include "Paneware/KEView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QImage>
#include <QMap>
#include <QObject>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <optional>

namespace {

const QColor kCanvas(20, 24, 28);
const QColor kEdge(200, 120, 40);
const QColor kBody(52, 56, 62);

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
        {"inside a view that may draw", [&] { holder_->setParent(new QWidget(body_)); }, std::nullopt},
        {"inside a view that fills its background", [&] { holder_->setAutoFillBackground(true); },
         std::nullopt},
        {"a translucent body", [&] { body_->body.setAlpha(200); }, std::nullopt},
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
        holder_->show();
        label_->setGeometry(-2, 0, 64, 16);
        label_->show();
        body_->body = kBody;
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

} // namespace
