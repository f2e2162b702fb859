#include "Systems/KESystemMakerExportViewController.h"

std::unique_ptr<KESystemMakerExportViewController>
KESystemMakerExportViewController::exportControllerWithSystemBuilder(std::shared_ptr<KESystemMakerExportBuilder> builder) {
    return std::make_unique<KESystemMakerExportViewController>(std::move(builder));
}

std::unique_ptr<KESystemMakerExportViewController>
KESystemMakerExportViewController::exportControllerWithSystemBuilder(std::shared_ptr<KESystemBuilder> builder) {
    return exportControllerWithSystemBuilder(KESystemMakerExportBuilder::forSystemBuilder(std::move(builder)));
}

KESystemMakerExportViewController::KESystemMakerExportViewController(std::shared_ptr<KESystemMakerExportBuilder> builder)
    : systemBuilder_(std::move(builder)) {}

KESystemMakerExportViewController::~KESystemMakerExportViewController() {
    if (view_ && view_->parent() == nullptr) {
        delete view_.data();
    }
}

KESystemMakerExportComponentHostView* KESystemMakerExportViewController::view() {
    if (!viewLoaded_) {
        viewLoaded_ = true;
        loadView();
    }
    return view_.data();
}

void KESystemMakerExportViewController::loadView() {
    auto* view = new KESystemMakerExportComponentHostView();
    // Grows and shrinks with its window in both directions: the window's layout gives it the whole window.
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    view->resize(kWidth, kHeight);
    view->setSystemBuilder(systemBuilder_);
    view_ = view;
}

void KESystemMakerExportViewController::packageSystemToURL(const std::string& url,
                                                           KESystemMakerExportComponentHostView::Completion completion) {
    if (KESystemMakerExportComponentHostView* host = view()) {
        host->packageSystemToURL(url, std::move(completion));
    }
}
