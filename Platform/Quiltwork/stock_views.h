// The stock views: the widgets that mounting makes for the stock components, whose view classes name no
// factory (text labels, images, buttons, label buttons, image buttons and the scroll area of tables). Mounting hands each the typed
// fields of its component; view attributes apply on top, as they do to any view.
//
// Text is drawn through the text stack that measured it for layout (see text_drawing.h).

#pragma once

#include "Quiltwork/drawing_values.h"
#include "Quiltwork/text_label_component.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace kelvo::quiltwork {

class QWComponent;

// Draws its text from its top left (or aligned across), in its background colour when it has one.
class QWMTextLabelView : public QWidget {
  public:
    explicit QWMTextLabelView(QWidget* parent = nullptr);
    void setAttrs(const QWMTextLabelComponentAttrs& attrs);
    const QWMTextLabelComponentAttrs& attrs() const { return attrs_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QWMTextLabelComponentAttrs attrs_;
};

// Draws its image at its own size, centred, scaled down proportionally when the view is smaller.
class QWImageView : public QWidget {
  public:
    explicit QWImageView(QWidget* parent = nullptr);
    void setImage(const QWImageRef& image);
    const QWImageRef& image() const { return image_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QWImageRef image_;
};

// A borderless button that draws its title, centred, dimmed while pressed or disabled.
class QWMLabelButtonView : public QAbstractButton {
  public:
    explicit QWMLabelButtonView(QWidget* parent = nullptr);
    void setTitle(const std::string& title, const QWFont& font, const std::optional<QWColor>& color);
    const std::string& title() const { return title_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string title_;
    QWFont font_;
    std::optional<QWColor> color_;
};

// A borderless button that draws its image as QWImageView does, dimmed while pressed or disabled.
class QWMImageButtonView : public QAbstractButton {
  public:
    explicit QWMImageButtonView(QWidget* parent = nullptr);
    void setImage(const QWImageRef& image);
    const QWImageRef& image() const { return image_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QWImageRef image_;
};

namespace detail {

struct StockView {
    std::string reuseKey; // views are reused only for components with the same key
    std::function<QWidget*()> make; // empty when the component names no stock view
};

StockView stockViewFor(const QWComponent& component);
// Hands the component's typed fields to the stock view made for it.
void configureStockView(QWidget* view, const QWComponent& component);

} // namespace detail

} // namespace kelvo::quiltwork
