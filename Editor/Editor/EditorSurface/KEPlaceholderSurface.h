// Stand-ins for the editor's surfaces until the real ones exist: a titled pane showing one line of what it
// would show, and the graph's stand-in, which draws the current patch's patches as boxes at their grid
// positions, keeps the layout through which insertions are placed and shows the status message. Main
// thread only.

#pragma once

#include "EditorSurface/KEEditorSurfaceViewController.h"
#include "EditorSurface/KEPatchEditorSurface.h"

#include "GraphCore/KEGraphPlacement.h"

#include <QString>

#include <string>

class QPainter;

class KEPlaceholderSurface : public KEEditorSurfaceViewController {
  public:
    KEPlaceholderSurface(KEEditorSurfaceContext context, QString title, QWidget* parent = nullptr);
    void setDetail(QString detail);
    const QString& title() const { return title_; }
    const QString& detail() const { return detail_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void deviceWillChange(const KEDeviceDescriptionRef& device) override;
    void currentLayerPatchWillChange(const KEPatchModelRef& patch) override;

  private:
    QString title_;
    QString detail_;
};

class KEPlaceholderGraphSurface final : public KEPlaceholderSurface, public KEPatchEditorSurface {
  public:
    // Every node measures 20 by 4 grid cells.
    static constexpr double kNodeWidthCells = 20;
    static constexpr double kNodeHeightCells = 4;

    explicit KEPlaceholderGraphSurface(KEEditorSurfaceContext context, QWidget* parent = nullptr);

    // KEPatchEditorSurface
    void showStatusMessage(const std::string& message) override;
    void hideStatusMessage() override;
    std::string statusMessage() const override { return statusMessage_; }
    const KEPatchLayoutCoordinator& layoutCoordinator() const override { return coordinator_; }
    KEPoint centerInsertionPoint() const override;
    KEPoint insertionPointForOutputPort(std::uint64_t port) const override;
    KEPoint insertionPointForInputPort(std::uint64_t port) const override;
    KEConnectionDraggingTargetRef connectionDraggingTarget() const override { return nullptr; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void currentPatchWillChange(const KEPatchModelRef& patch) override;
    void focusWillChange(const KEEditorFocusRef& focus) override;
    void propsWillChange(const KEGraphPropsRef& props) override;

  private:
    // The view point at the middle of the edge of the node holding the port; none when no node does.
    std::optional<KEPoint> dotCentre(std::uint64_t port, bool isInput) const;

    KEGraphLayoutCoordinator coordinator_;
    std::string statusMessage_;
};
