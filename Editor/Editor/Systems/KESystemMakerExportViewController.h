// KESystemMakerExportViewController: the export sheet's controller. It holds the builder it is made with
// and, on first use, makes its view: a KESystemMakerExportComponentHostView of 500 by 390 points that runs
// that builder. Whoever shows the sheet puts the view into its window (a window-modal dialog on the maker
// window) and starts the build with packageSystemToURL.
//
// Main thread only.

#pragma once

#include "Systems/KESystemMakerExportComponentHostView.h"

#include <QPointer>

#include <memory>
#include <string>

class KESystemMakerExportViewController final {
  public:
    static std::unique_ptr<KESystemMakerExportViewController>
    exportControllerWithSystemBuilder(std::shared_ptr<KESystemMakerExportBuilder> builder);
    static std::unique_ptr<KESystemMakerExportViewController>
    exportControllerWithSystemBuilder(std::shared_ptr<KESystemBuilder> builder);
    explicit KESystemMakerExportViewController(std::shared_ptr<KESystemMakerExportBuilder> builder);
    // Deletes the view unless a window has taken it.
    ~KESystemMakerExportViewController();
    KESystemMakerExportViewController(const KESystemMakerExportViewController&) = delete;
    KESystemMakerExportViewController& operator=(const KESystemMakerExportViewController&) = delete;

    static constexpr int kWidth = 500;
    static constexpr int kHeight = 390;

    const std::shared_ptr<KESystemMakerExportBuilder>& systemBuilder() const { return systemBuilder_; }
    // Made on first use; null once its window has deleted it.
    KESystemMakerExportComponentHostView* view();
    KESystemMakerExportComponentHostView* hostView() { return view(); }

    void packageSystemToURL(const std::string& url, KESystemMakerExportComponentHostView::Completion completion);

  private:
    void loadView();

    std::shared_ptr<KESystemMakerExportBuilder> systemBuilder_;
    QPointer<KESystemMakerExportComponentHostView> view_;
    bool viewLoaded_ = false;
};
