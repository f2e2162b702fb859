#include "KEEditableLabelButton.h"

#include "KEFirstResponder.h"

#include "Preferences/size_multiplier.h"
#include "Quiltwork/drawing_values.h"

#include <QAccessible>
#include <QBrush>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The room QLineEdit leaves around its text line.
constexpr int kFieldHorizontalMargin = 2;
constexpr int kFieldVerticalMargin = 1;

// Events that need the field's own text: editing, or asking where things are in it.
bool needsFieldText(QEvent::Type type) {
    switch (type) {
    case QEvent::FocusIn:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::InputMethodQuery:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu: return true;
    default: return false;
    }
}

// Control characters (but tabs) and line breaks: the field displays them as spaces.
bool showsAsSpace(QChar c) {
    return (c.unicode() < 0x20 && c != u'\t') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// The text as the field displays it.
QString displayedText(const QString& text) {
    // Most texts have nothing to replace: they are shared, not copied.
    if (std::none_of(text.begin(), text.end(), showsAsSpace)) {
        return text;
    }
    QString shown = text;
    for (QChar& c : shown) {
        if (showsAsSpace(c)) {
            c = QChar(u' ');
        }
    }
    return shown;
}

} // namespace

KEEditableLabelButton::KEEditableLabelButton(QWidget* parent) : KETextField(parent) {
    setFrame(false);
    setAttribute(Qt::WA_Hover);
    // The label paints its background only through its own rounded rectangle. One palette change with the
    // text colour: every label of every node's value editors makes it.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    takeTextColor(palette);
    setPalette(palette);
    setAutoFillBackground(false);
    // Whoever sets the field's text through QLineEdit itself has the last word.
    connect(this, &QLineEdit::textChanged, this, [this] { paintsOwnText_ = false; });
}

void KEEditableLabelButton::setText(const QString& text) {
    // A placeholder, a hidden echo and tab stops are the field's to draw.
    if (!paintsLikeField(text) || isEditing() || QAccessible::isActive()) {
        paintsOwnText_ = false;
        QLineEdit::setText(text);
        return;
    }
    if (paintsOwnText_ && text == text_) {
        return;
    }
    text_ = text;
    paintsOwnText_ = true;
    drawn_.reset();
    refreshBackdrop(*this);
    update();
}

void KEEditableLabelButton::syncFieldText() {
    if (paintsOwnText_) {
        paintsOwnText_ = false;
        QLineEdit::setText(text_);
    }
}

void KEEditableLabelButton::setLineBreakMode(int mode) {
    if (mode != lineBreakMode_) {
        lineBreakMode_ = mode;
        drawn_.reset();
        update();
    }
}

void KEEditableLabelButton::setForegroundColor(const QColor& color) {
    if (color != foregroundColor_) {
        foregroundColor_ = color;
        setNeedsLayout();
    }
}

void KEEditableLabelButton::setBackgroundColor(const QColor& color) {
    if (color != backgroundColor_) {
        backgroundColor_ = color;
        setNeedsLayout();
    }
}

void KEEditableLabelButton::setEditingAppearance(bool editingAppearance) {
    if (editingAppearance != editingAppearance_) {
        editingAppearance_ = editingAppearance;
        setNeedsLayout();
    }
}

void KEEditableLabelButton::setLabelCursor(std::optional<QCursor> cursor) {
    if (cursor) {
        setCursor(*cursor);
    } else {
        unsetCursor();
    }
}

bool KEEditableLabelButton::isEditing() const { return ke_isFirstResponder(this); }

QColor KEEditableLabelButton::chosen(const QColor& editing, const QColor& hover, const QColor& normal) const {
    if (isShownAsEditing()) {
        return editing.isValid() ? editing : normal;
    }
    if (hover_ && isEnabled() && hover.isValid()) {
        return hover;
    }
    return normal;
}

QColor KEEditableLabelButton::currentForegroundColor() const {
    return chosen(editingForegroundColor_, hoverForegroundColor_, foregroundColor_);
}

QColor KEEditableLabelButton::currentBackgroundColor() const {
    return chosen(editingBackgroundColor_, hoverBackgroundColor_, backgroundColor_);
}

void KEEditableLabelButton::mouseEntered() {
    hover_ = true;
    setNeedsLayout();
}

void KEEditableLabelButton::mouseExited() {
    hover_ = false;
    setNeedsLayout();
}

void KEEditableLabelButton::setNeedsLayout() {
    needsLayout_ = true;
    drawn_.reset();
    takeTextColor();
    update();
}

// A palette set while painting asks for one more paint of the whole label (and of what shows through it)
// in the next frame; set here when the look changes, the paint finds it already in place.
void KEEditableLabelButton::takeTextColor() {
    QPalette palette = this->palette();
    if (takeTextColor(palette)) {
        setPalette(palette);
    }
}

QColor KEEditableLabelButton::textColorOfLook() const {
    const QColor text = currentForegroundColor();
    return text.isValid() ? text : QColor(Qt::black);
}

bool KEEditableLabelButton::takeTextColor(QPalette& palette) const {
    const QColor shownText = textColorOfLook();
    if (palette.color(QPalette::Text) == shownText) {
        return false;
    }
    palette.setColor(QPalette::Text, shownText);
    return true;
}

QRectF KEEditableLabelButton::backgroundRectOfLook() const {
    // Insets are top, left, bottom, right; the adjustment applies after the edge insets.
    const double width = this->width();
    const double height = this->height();
    const double top = edgeInsets_.top() + adjustForText_.top();
    const double left = edgeInsets_.left() + adjustForText_.left();
    const double bottom = edgeInsets_.bottom() + adjustForText_.bottom();
    const double right = edgeInsets_.right() + adjustForText_.right();
    return QRectF(left, top, width - left - right, height - top - bottom);
}

void KEEditableLabelButton::layoutPass() {
    needsLayout_ = false;
    takeTextColor();
    backgroundRect_ = backgroundRectOfLook();
    backgroundOpacity_ = 1;
    shownBackgroundColor_ = currentBackgroundColor();
}

bool KEEditableLabelButton::event(QEvent* event) {
    if (paintsOwnText_ && needsFieldText(event->type())) {
        syncFieldText();
    }
    switch (event->type()) {
    case QEvent::HoverEnter: mouseEntered(); break;
    case QEvent::HoverLeave: mouseExited(); break;
    case QEvent::EnabledChange:
        // A disabled label lets clicks through to what lies behind it.
        setAttribute(Qt::WA_TransparentForMouseEvents, !isEnabled());
        setNeedsLayout();
        break;
    // What moves the text or changes the look without a layout pass.
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::ScreenChangeInternal:
        drawn_.reset();
        break;
    default: break;
    }
    return KETextField::event(event);
}

void KEEditableLabelButton::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    setNeedsLayout();
    drawnAgainChanged();
}

void KEEditableLabelButton::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    setNeedsLayout();
    drawnAgainChanged();
}

// A view beside the label that draws it again (its bounds reaching into that view) looks again before its
// next paint: the label is drawn again only while it is not edited.
void KEEditableLabelButton::drawnAgainChanged() {
    if (QWidget* parent = parentWidget()) {
        KEPlainBackdrop::backdropChanged(*parent);
    }
}

void KEEditableLabelButton::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    setNeedsLayout();
}

void KEEditableLabelButton::paintEvent(QPaintEvent* event) {
    if (needsLayout_) {
        layoutPass();
    }
    const bool ownText = paintsOwnTextNow();
    {
        QPainter painter(this);
        fillBackdrop(*this, painter);
        drawBackground(painter, nextBackground());
        if (ownText) {
            paintOwnText(painter, palette().text().color());
        }
    }
    if (!ownText) {
        QLineEdit::paintEvent(event);
    }
}

// Without a frame, the focus or an opaque base, the field's panel draws nothing (as drawsPanel says, without
// asking the style for the whole option).
bool KEEditableLabelButton::drawsAgainNow() const {
    const QBrush& base = palette().base();
    return !hasFrame() && !hasFocus() && base.style() == Qt::SolidPattern && base.color().alpha() == 0 &&
           paintsOwnTextNow();
}

void KEEditableLabelButton::drawAgain(QPainter& painter) const {
    drawBackground(painter, nextBackground());
    paintOwnText(painter, needsLayout_ ? textColorOfLook() : palette().text().color());
}

// What the last paint drew (its background, and its text's line clipped to the field's contents) the next
// one draws again until something moves or changes it: a new text or line break mode, a layout pass due
// (a new look, size or focus), a new font, style, palette, direction or screen forget it; the field's
// alignment, text margins and frame, which tell nothing when set, are compared here. A panel or the
// field's own paint may draw anywhere. The value beside a caption asks at each of its paints: only the
// label's own members and the field's settings are read.
bool KEEditableLabelButton::drawsWithin(const QRect& part) const {
    if (!paintsOwnText_ || !drawn_ || hasFrame() || drawn_->alignment != alignment() ||
        drawn_->textMargins != textMargins()) {
        return true;
    }
    if (drawn_->background.intersects(part)) {
        return true;
    }
    if (!drawn_->ink) {
        drawn_->ink = inkOf(*drawn_);
    }
    return drawn_->ink->intersects(part);
}

// On a screen scaled by a fraction a device pixel straddles two of the label's columns, which the line's
// ink columns do not allow for.
QRect KEEditableLabelButton::inkOf(const Drawn& drawn) const {
    const qreal scale = devicePixelRatioF();
    if (scale != std::floor(scale)) {
        return drawn.contents;
    }
    const KEShapedLine::InkColumns columns = drawn.shaped->inkColumns();
    const QRect ink(QPoint(drawn.left + columns.left, drawn.contents.top()),
                    QPoint(drawn.left + columns.right - 1, drawn.contents.bottom()));
    return ink & drawn.contents;
}

KEEditableLabelButton::Background KEEditableLabelButton::nextBackground() const {
    // The next paint lays the label out first when its look changed.
    if (needsLayout_) {
        return {backgroundRectOfLook(), currentBackgroundColor(), 1};
    }
    return {backgroundRect_, shownBackgroundColor_, backgroundOpacity_};
}

// A text too wide for a label that is not edited reads from its start: the field would scroll it to its
// caret, at the end, and cut off how a value begins.
bool KEEditableLabelButton::paintsOwnTextNow() const {
    if (paintsOwnText_) {
        return true;
    }
    if (isEditing() || !paintsLikeField(QLineEdit::text())) {
        return false;
    }
    const QString shown = displayedText(QLineEdit::text());
    return !fits(shaped(shown)->advance(), textLine(shown, fieldContents()), true);
}

// A panel without a frame or focus in a see-through base colour draws nothing.
bool KEEditableLabelButton::drawsPanel(const QStyleOptionFrame& panel) {
    const QBrush& base = panel.palette.base();
    return panel.lineWidth > 0 || (panel.state & QStyle::State_HasFocus) ||
           base.style() != Qt::SolidPattern || base.color().alpha() > 0;
}

void KEEditableLabelButton::drawBackground(QPainter& painter, const Background& background) const {
    if (!background.shown()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = 4 * kelvo::preferences::KESizeMultiplier();
    QPainterPath path;
    path.addRoundedRect(background.rect, radius, radius);
    painter.fillPath(path, background.color);
    painter.restore();
}

bool KEEditableLabelButton::paintsLikeField(const QString& text) const {
    return echoMode() == QLineEdit::Normal && (!text.isEmpty() || placeholderText().isEmpty()) &&
           !text.contains(u'\t');
}

QRect KEEditableLabelButton::fieldContents() const {
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    return style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins());
}

std::shared_ptr<const KEShapedLine> KEEditableLabelButton::shaped(const QString& shown) const {
    return KEShapedLine::cached(shown, font(), logicalDpiY());
}

QRect KEEditableLabelButton::textLine(const QString& shown, const QRect& contents) const {
    const int lineHeight = shaped(shown)->lineHeight();
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    int top = contents.y() + (contents.height() - lineHeight + 1) / 2;
    if (align & Qt::AlignBottom) {
        top = contents.bottom() + 1 - lineHeight - kFieldVerticalMargin;
    } else if (align & Qt::AlignTop) {
        top = contents.y() + kFieldVerticalMargin;
    }
    return QRect(contents.x() + kFieldHorizontalMargin, top, contents.width() - 2 * kFieldHorizontalMargin,
                 lineHeight);
}

// The field uses one point past the text for its caret (and scrolls a text that leaves it none); a label
// that is not edited shows no caret. Its layout gives it the line its text measures, rounded up: with the
// caret's point, a text as wide as that line would be cut short.
bool KEEditableLabelButton::fits(qreal advance, const QRect& line, bool withCaret) const {
    return withCaret ? qRound(advance) + 1 <= line.width() : advance <= line.width();
}

KEEditableLabelButton::ShownLine KEEditableLabelButton::lineToShow(const QRect& contents) const {
    const QString shown = displayedText(text());
    const QRect line = textLine(shown, contents);
    std::shared_ptr<const KEShapedLine> whole = shaped(shown);
    if (isEditing() || fits(whole->advance(), line, false)) {
        return {shown, line, std::move(whole)};
    }
    Qt::TextElideMode mode = Qt::ElideNone;
    switch (static_cast<kelvo::quiltwork::QWLineBreakMode>(lineBreakMode_)) {
    case kelvo::quiltwork::QWLineBreakMode::TruncatingHead: mode = Qt::ElideLeft; break;
    case kelvo::quiltwork::QWLineBreakMode::TruncatingTail: mode = Qt::ElideRight; break;
    case kelvo::quiltwork::QWLineBreakMode::TruncatingMiddle: mode = Qt::ElideMiddle; break;
    default: break;
    }
    if (mode == Qt::ElideNone) {
        return {shown, line, std::move(whole)};
    }
    // Elided to leave the field's caret point free, so the shorter line fits and sits where it aligns.
    QString elided = QFontMetricsF(font()).elidedText(shown, mode, std::max(0, line.width() - 1));
    std::shared_ptr<const KEShapedLine> elidedShaped = shaped(elided);
    return {std::move(elided), line, std::move(elidedShaped)};
}

// Where QLineEdit::paintEvent would put the text after setting it, with the caret at its end, when the
// text fits; one that fits only without the caret starts at the line's start; a text that does not is
// elided (or clipped) so that it reads from its start.
void KEEditableLabelButton::paintOwnText(QPainter& painter, const QColor& textColor) const {
    painter.save();
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const bool panelDrawn = drawsPanel(panel);
    if (panelDrawn) {
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    }
    const QRect contents =
        style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins());
    painter.setClipRect(contents, Qt::IntersectClip);

    const ShownLine shown = lineToShow(contents);
    const int left = lineLeft(shown);
    painter.setPen(textColor);
    // Laid out as one line from its top left: the baseline lies the font's ascent (and any leading) below.
    const QFontMetricsF metrics(font());
    const qreal top =
        shown.line.y() + fontMetrics().ascent() - metrics.ascent() - std::max<qreal>(0, metrics.leading());
    shown.shaped->draw(painter, QPointF(left, top));
    painter.restore();

    // Drawn again under the look of now while a layout pass is due: the pass may take colours set since.
    if (panelDrawn || needsLayout_) {
        drawn_.reset();
        return;
    }
    // An antialiased edge stays within the pixels its rectangle touches; one more each way to be sure.
    const Background background = nextBackground();
    drawn_ = Drawn{
        .shaped = shown.shaped,
        .left = left,
        .contents = contents,
        .background = background.shown() ? background.rect.normalized().toAlignedRect().adjusted(-1, -1, 1, 1)
                                         : QRect(),
        .alignment = alignment(),
        .textMargins = textMargins(),
        .ink = std::nullopt,
    };
}

int KEEditableLabelButton::lineLeft(const ShownLine& shown) const {
    const QRect& line = shown.line;
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    const int widthUsed = qRound(shown.shaped->advance()) + 1;
    int scroll = 0;
    if (widthUsed <= line.width()) {
        if (align & Qt::AlignRight) {
            scroll = widthUsed - line.width() + 1;
        } else if (align & Qt::AlignHCenter) {
            scroll = (widthUsed - line.width()) / 2;
        }
    }
    return line.x() - scroll;
}
