// KEEditableLabelButton: a one-line label that is edited in place. It looks like plain text, lights up
// under the pointer, and shows an editing look while it holds the focus or its owner asks for that look.
//
// Three looks, chosen at each layout pass in this order: shown as editing (focus, or editingAppearance),
// hovered (pointer over an enabled label), normal. A state colour that is unset (an invalid QColor) falls
// back to the normal colour. Hover, the normal colours and editingAppearance ask for a layout pass at once;
// a change of focus shows at the next pass. The text colour (the palette's) follows such a change at once,
// not in the paint, where a new palette would ask for a second paint. The background is a rounded rectangle
// around the text, from the edge insets and the text adjustment; it is drawn within the widget's own bounds
// (a widget cannot paint outside them).
//
// A label that is not being edited only stores a new text and paints it itself, placed as the field would
// place it: the field's own text (and its text layout) takes it when editing begins, on a key, click or
// input method event, and at once while accessibility is active. A live value shown every frame so lays
// out no text that nobody edits. text() and setText() here are the label's; QLineEdit's own may lag behind
// while the label paints its text.
//
// A text too wide for a label that is not edited reads from its start, elided as the line break mode says
// (at its end by default; clipped at its end for the clipping and wrapping modes), whoever holds it; while
// editing, the field shows it as a line edit does, scrolled to the caret.
//
// A label that shows a new text while it stands on a plain backdrop (a node's body, a panel) fills itself
// with the backdrop's colour and is repainted alone (KEPlainBackdrop.h). While it paints its own text, it
// draws itself again for a later view its bounds reach into (the value beside a caption), unless it draws
// nothing there, as its last paint tells: its background and its text's ink, bounded from its glyphs.
// Main thread only.

#pragma once

#include "KEBasicComponentHostView.h"
#include "KEPlainBackdrop.h"
#include "KEShapedLine.h"
#include "KETextField.h"

#include <QColor>
#include <QCursor>
#include <QMargins>
#include <QMarginsF>
#include <QRect>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <utility>

class QStyleOptionFrame;

class KEEditableLabelButton : public KETextField,
                              public KELightweightMouseEnteredExited,
                              public KEBackdropFill,
                              public KEDrawsAgain,
                              public kelvo::quiltwork::QWTextShowingView {
    Q_OBJECT
    Q_INTERFACES(kelvo::quiltwork::QWTextShowingView)
    Q_PROPERTY(QColor foregroundColor READ foregroundColor WRITE setForegroundColor)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(QColor editingForegroundColor READ editingForegroundColor WRITE setEditingForegroundColor)
    Q_PROPERTY(QColor editingBackgroundColor READ editingBackgroundColor WRITE setEditingBackgroundColor)
    Q_PROPERTY(QColor hoverForegroundColor READ hoverForegroundColor WRITE setHoverForegroundColor)
    Q_PROPERTY(QColor hoverBackgroundColor READ hoverBackgroundColor WRITE setHoverBackgroundColor)
    Q_PROPERTY(QColor insertionPointColor READ insertionPointColor WRITE setInsertionPointColor)
    Q_PROPERTY(bool editingAppearance READ editingAppearance WRITE setEditingAppearance)
    Q_PROPERTY(int lineBreakMode READ lineBreakMode WRITE setLineBreakMode)
    Q_PROPERTY(QString text READ text WRITE setText USER true)

  public:
    explicit KEEditableLabelButton(QWidget* parent = nullptr);

    // The text shown. Setting it while the label is not edited stores it and asks for a paint; while it is
    // edited (or accessibility is active) the field takes it at once, as QLineEdit::setText would.
    QString text() const { return paintsOwnText_ ? text_ : QLineEdit::text(); }
    void setText(const QString& text);
    QString shownText() const override { return text(); }
    void showText(const QString& text) override { setText(text); }
    // Whether the label paints a text that the field has not taken yet.
    bool paintsOwnText() const { return paintsOwnText_; }
    // Gives the stored text to the field (its text layout, caret and selection) when it has not taken it
    // yet: for an owner that focuses the label itself, as a window that is not active sends no focus-in.
    void syncFieldText();

    QColor foregroundColor() const { return foregroundColor_; }
    QColor backgroundColor() const { return backgroundColor_; }
    QColor editingForegroundColor() const { return editingForegroundColor_; }
    QColor editingBackgroundColor() const { return editingBackgroundColor_; }
    QColor hoverForegroundColor() const { return hoverForegroundColor_; }
    QColor hoverBackgroundColor() const { return hoverBackgroundColor_; }
    QColor insertionPointColor() const { return insertionPointColor_; }
    bool editingAppearance() const { return editingAppearance_; }
    bool hover() const { return hover_; }
    // The line as it reads now: while editing, or when it fits (no caret is shown), the whole text (control
    // characters as spaces); otherwise its start, elided as the line break mode says.
    QString visibleText() const { return lineToShow(fieldContents()).text; }

    // These two and editingAppearance ask for a layout pass when the value changes.
    void setForegroundColor(const QColor& color);
    void setBackgroundColor(const QColor& color);
    void setEditingAppearance(bool editingAppearance);
    // These only store; the next layout pass uses them.
    void setEditingForegroundColor(const QColor& color) { editingForegroundColor_ = color; }
    void setEditingBackgroundColor(const QColor& color) { editingBackgroundColor_ = color; }
    void setHoverForegroundColor(const QColor& color) { hoverForegroundColor_ = color; }
    void setHoverBackgroundColor(const QColor& color) { hoverBackgroundColor_ = color; }
    void setInsertionPointColor(const QColor& color) { insertionPointColor_ = color; }
    void setLabelCursor(std::optional<QCursor> cursor);
    void setEdgeInsets(QMarginsF insets) { edgeInsets_ = insets; }
    void setAdjustForText(QMarginsF adjust) { adjustForText_ = adjust; }
    // One line always; a QWLineBreakMode value that says how a text too wide is cut while not edited.
    int lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(int mode);

    // Whether the label holds the focus (itself or an editor inside it).
    bool isEditing() const;
    bool isShownAsEditing() const { return isEditing() || editingAppearance_; }
    QColor currentForegroundColor() const;
    QColor currentBackgroundColor() const;

    // The pointer entered or left (sent by the host view around the label, or by Qt's own enter events).
    void mouseEntered();
    void mouseExited();
    // The host view's simple hover notices; handled here, never passed on.
    bool wantsLightweightMouseEnteredExitedEvents() const override { return true; }
    void mouseEntered(QEvent*) override { mouseEntered(); }
    void mouseExited(QEvent*) override { mouseExited(); }

    // The layout pass: text colour and background from the current look.
    void layoutPass();
    bool needsLayout() const { return needsLayout_; }
    // What the last layout pass chose: where the background goes (left, top, right, bottom insets applied
    // to the bounds), its colour and opacity (0 before the first pass).
    QRectF backgroundRect() const { return backgroundRect_; }
    QColor shownBackgroundColor() const { return shownBackgroundColor_; }
    double backgroundOpacity() const { return backgroundOpacity_; }

    // While the label paints its own text and no panel: its background and text as its next paint draws
    // them.
    bool drawsAgainNow() const override;
    void drawAgain(QPainter& painter) const override;
    // While the label paints its own text and no panel, whether its background or its text's ink, as its
    // last paint drew them, may reach into `part`; true otherwise, and while unsure.
    bool drawsWithin(const QRect& part) const override;

  protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void setNeedsLayout();
    void drawnAgainChanged();
    void takeTextColor();
    // Puts the text colour of now into `palette`; false when it was there.
    bool takeTextColor(QPalette& palette) const;
    // The text colour of now: the current foreground colour, black when unset.
    QColor textColorOfLook() const;
    // Where the background goes in the current bounds (left, top, right, bottom insets applied).
    QRectF backgroundRectOfLook() const;
    // Whether the label paints its text itself rather than the field, and whether it then draws the
    // field's panel (a frame, the focus, an opaque base).
    bool paintsOwnTextNow() const;
    static bool drawsPanel(const QStyleOptionFrame& panel);
    // The rounded background the next paint draws: the last layout pass's, or that of the look of now while
    // a pass is due.
    struct Background {
        QRectF rect;
        QColor color;
        double opacity = 0;
        bool shown() const { return opacity > 0 && color.isValid() && color.alpha() > 0; }
    };
    Background nextBackground() const;
    void drawBackground(QPainter& painter, const Background& background) const;
    void paintOwnText(QPainter& painter, const QColor& textColor) const;
    // Whether the label can paint `text` as the field would (no placeholder, hidden echo or tab stops).
    bool paintsLikeField(const QString& text) const;
    // Where QLineEdit lays out its text (inside its frame and text margins).
    QRect fieldContents() const;
    // `shown` shaped in the label's font, which measures it and draws it: kept for every label
    // (KEShapedLine::cached), as one paint asks up to three times and the field repaints its own text often.
    std::shared_ptr<const KEShapedLine> shaped(const QString& shown) const;
    // The line QLineEdit lays the shown text on, and whether the shown text fits it (with the field's caret
    // when asked).
    QRect textLine(const QString& shown, const QRect& contents) const;
    bool fits(qreal advance, const QRect& line, bool withCaret) const;
    // What visibleText says, the line it is laid on, and that text shaped.
    struct ShownLine {
        QString text;
        QRect line;
        std::shared_ptr<const KEShapedLine> shaped;
    };
    ShownLine lineToShow(const QRect& contents) const;
    // Where the shown line starts, scrolled as the field scrolls it.
    int lineLeft(const ShownLine& shown) const;
    // What the last paint drew of the label's own text and background, while the next paint draws the
    // same; none when unknown (a look changed since, a panel, the field's own paint).
    struct Drawn {
        std::shared_ptr<const KEShapedLine> shaped;
        int left = 0;     // where the line starts
        QRect contents;   // what the text was clipped to
        QRect background; // the pixels the background may touch (none when not shown)
        // Field settings that move the text and tell nothing when set.
        Qt::Alignment alignment;
        QMargins textMargins;
        std::optional<QRect> ink; // the pixels the text may touch, found when first asked
    };
    // The pixels the drawn text's ink may touch.
    QRect inkOf(const Drawn& drawn) const;
    QColor chosen(const QColor& editing, const QColor& hover, const QColor& normal) const;

    QColor foregroundColor_;
    QColor backgroundColor_;
    QColor editingForegroundColor_ = Qt::black;
    QColor editingBackgroundColor_;
    QColor hoverForegroundColor_;
    QColor hoverBackgroundColor_;
    QColor insertionPointColor_; // kept for owners; Qt draws the caret in the text colour
    bool hover_ = false;
    bool editingAppearance_ = false;
    bool needsLayout_ = true;
    // Top, left, bottom, right as the label's own layout reads them (QMarginsF: left, top, right, bottom).
    QMarginsF edgeInsets_{0, 0, 0, 0};
    QMarginsF adjustForText_{-2, -2, -2, 1};
    QRectF backgroundRect_;
    QColor shownBackgroundColor_;
    double backgroundOpacity_ = 0;
    int lineBreakMode_ = 4;
    QString text_;
    bool paintsOwnText_ = false;
    mutable std::optional<Drawn> drawn_;
};
