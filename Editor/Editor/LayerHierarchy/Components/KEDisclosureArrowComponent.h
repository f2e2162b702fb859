// Two small components of the layers panel:
// - KEDisclosureArrowComponent: a triangle turned between two angles to show whether something is open,
//   which sends its action up the responder chain when clicked (layer groups, a row's port list, port
//   categories). It turns in one step, without animation.
// - KEPopUpButtonComponent: a component meant to wrap a pop-up button; it keeps its menu items and mounts
//   the view its caller configures. No screen makes one yet.
// Main thread only.

#pragma once

#include "Values/KEDropdownComponent.h"

#include "Quiltwork/component.h"
#include "Quiltwork/component_attributes.h"
#include "Quiltwork/text_label_component.h"

#include <QColor>
#include <QPainterPath>
#include <QWidget>

#include <vector>

class KEDisclosureArrowView final : public QWidget {
  public:
    explicit KEDisclosureArrowView(QWidget* parent = nullptr);

    // Each marks the view for a new drawing only when the value changes.
    void setPath(const QPainterPath& path);
    void setStart(double radians);
    void setEnd(double radians);
    void setProgress(double progress);
    void setColor(const QColor& color);

    const QPainterPath& path() const { return path_; }
    double start() const { return start_; }
    double end() const { return end_; }
    double progress() const { return progress_; }
    const QColor& color() const { return color_; }
    // start + (end - start) × progress.
    double angle() const { return start_ + (end_ - start_) * progress_; }
    // How many times a change asked for a new drawing.
    int updatesRequested() const { return updatesRequested_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void changed();

    QPainterPath path_;
    double start_ = 3 * M_PI / 2;
    double end_ = M_PI;
    double progress_ = 0;
    QColor color_ = Qt::black;
    int updatesRequested_ = 0;
};

class KEDisclosureArrowComponent final : public kelvo::quiltwork::QWComponent {
  public:
    // `action` is sent with the arrow as sender when a click on the arrow ends.
    static std::shared_ptr<const KEDisclosureArrowComponent>
    newWithPath(const QPainterPath& path, kelvo::quiltwork::QWComponentAction action, double start, double end,
                double progress, QColor color, kelvo::quiltwork::QWComponentSize size);

    void tapped(const kelvo::quiltwork::QWComponent& sender, kelvo::quiltwork::QWGestureRecognizer& gesture);
    const kelvo::quiltwork::QWComponentAction& action() const { return action_; }

    KEDisclosureArrowComponent(kelvo::quiltwork::QWComponentViewConfiguration view,
                               kelvo::quiltwork::QWComponentSize size);

  private:
    kelvo::quiltwork::QWComponentAction action_;
};

class KEPopUpButtonComponent final : public kelvo::quiltwork::QWComponent {
  public:
    // The text attributes, selection, action, enabled flag and sizing are accepted and not used.
    static std::shared_ptr<const KEPopUpButtonComponent>
    newWithView(kelvo::quiltwork::QWComponentViewConfiguration view, kelvo::quiltwork::QWMTextLabelComponentAttrs textAttributes,
                std::vector<KEDropdownComponentItem> menuItems, std::size_t selectionIndex,
                kelvo::quiltwork::QWComponentAction action, bool enabled, std::uint64_t viewSizing,
                kelvo::quiltwork::QWComponentSize size);

    const std::vector<KEDropdownComponentItem>& menuItems() const { return menuItems_; }

    KEPopUpButtonComponent(kelvo::quiltwork::QWComponentViewConfiguration view, kelvo::quiltwork::QWComponentSize size);

  private:
    std::vector<KEDropdownComponentItem> menuItems_;
};
