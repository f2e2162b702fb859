#include "Gatepass/OVPageLoader.h"

#include "Toolbin/web_engine_module.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>

#include <string>
#include <utility>

namespace {

using MakeWebEnginePageLoader = OVPageLoader* (*)(OVCookieJar&, const OVLoginAddresses&);

// Stands in for the web page when its module cannot be loaded (a broken installation) or the engine cannot
// run (as root with its sandbox on): every load fails without an answer, which the login reports as it
// reports a network failure, and the page says why.
class UnavailablePageLoader final : public OVPageLoader {
  public:
    explicit UnavailablePageLoader(const std::string& reason)
        : label_(new QLabel(QCoreApplication::translate("OVPageLoader", "The login page cannot be shown: %1")
                                .arg(QString::fromStdString(reason)))) {
        label_->setWordWrap(true);
        label_->setAlignment(Qt::AlignCenter);
    }
    ~UnavailablePageLoader() override {
        if (label_ && label_->parent() == nullptr) {
            delete label_.data();
        }
    }

    void setClient(OVPageLoaderClient* client) override { client_ = client; }
    void load(const std::string& url) override {
        if (client_ != nullptr) {
            client_->pageLoadStarted(url);
            client_->pageLoadFinished(OVLoadedPage{url, 0, {}});
        }
    }
    void stop() override {}
    QWidget* widget() override { return label_; }

  private:
    QPointer<QLabel> label_;
    OVPageLoaderClient* client_ = nullptr;
};

} // namespace

std::unique_ptr<OVPageLoader> OVPageLoader::webEngine(OVCookieJar& cookies, const OVLoginAddresses& addresses) {
    if (std::string refusal = kelvo::toolbin::webEngineRefusal(); !refusal.empty()) {
        return std::make_unique<UnavailablePageLoader>(std::move(refusal));
    }
    static const kelvo::toolbin::WebEngineModule module = kelvo::toolbin::loadWebEngineModule(
        GATEPASS_WEB_MODULE_NAME,
        {kelvo::toolbin::folderOfObjectHolding(reinterpret_cast<const void*>(&OVPageLoader::webEngine))},
        "OVMakeWebEnginePageLoader");
    if (module.entry == nullptr) {
        return std::make_unique<UnavailablePageLoader>(module.error);
    }
    return std::unique_ptr<OVPageLoader>(reinterpret_cast<MakeWebEnginePageLoader>(module.entry)(cookies, addresses));
}
