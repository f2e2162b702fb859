// A fake web for the login tests: page loaders that record what they are asked to load and answer only when
// the test serves them, a clock the test sets, and a manager wired to both.

#pragma once

#include "Gatepass/OVAuthenticationManager.h"
#include "Gatepass/OVPageLoader.h"

#include <QLabel>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gatepass_test {

inline kelvo::preferences::LoginService testService() {
    return {"https://m.social.example", "https://www.social.example", "https://backlot.example",
            "https://www.backlot.example"};
}

struct FakeClock {
    double now = 1'800'000'000;
};

// What a served page does: the addresses it passes through (redirects) and how it ends; cookies that the
// engine's cookie store would have received on the way.
struct FakeAnswer {
    std::vector<std::string> redirects;
    OVLoadedPage page;
    std::vector<OVCookie> cookies;
};

class FakeWeb;

class FakePageLoader final : public OVPageLoader {
  public:
    explicit FakePageLoader(FakeWeb& web);
    ~FakePageLoader() override;
    void setClient(OVPageLoaderClient* client) override { client_ = client; }
    void load(const std::string& url) override;
    void stop() override { loading_.reset(); }
    QWidget* widget() override { return widget_; }

    OVPageLoaderClient* client() const { return client_; }
    std::optional<std::string> loading_; // the page asked for and not yet served

  private:
    FakeWeb& web_;
    OVPageLoaderClient* client_ = nullptr;
    QPointer<QLabel> widget_;
};

class FakeWeb {
  public:
    std::vector<std::string> loads;       // every address asked for, in order
    std::vector<FakePageLoader*> loaders; // those alive
    int loadersMade = 0;

    FakePageLoader* current() const { return loaders.empty() ? nullptr : loaders.back(); }

    // Answers the pending load of the current loader: each redirect starts a load at its address, then the
    // page ends. False when nothing was pending.
    bool serve(const FakeAnswer& answer, OVCookieJar& jar) {
        FakePageLoader* loader = current();
        if (loader == nullptr || !loader->loading_) {
            return false;
        }
        loader->loading_.reset();
        for (const OVCookie& cookie : answer.cookies) {
            jar.setCookie(cookie);
        }
        for (const std::string& address : answer.redirects) {
            if (loader->client()) {
                loader->client()->pageLoadStarted(address);
            }
        }
        if (loader->client()) {
            loader->client()->pageLoadStarted(answer.page.url);
            loader->client()->pageLoadFinished(answer.page);
        }
        return true;
    }
};

inline FakePageLoader::FakePageLoader(FakeWeb& web) : web_(web), widget_(new QLabel) {
    widget_->setAlignment(Qt::AlignCenter);
    widget_->setWordWrap(true);
    widget_->setStyleSheet("background: white; color: #1c1e21; font-size: 15px;");
    web_.loaders.push_back(this);
    ++web_.loadersMade;
}

inline FakePageLoader::~FakePageLoader() {
    std::erase(web_.loaders, this);
    delete widget_.data();
}

inline void FakePageLoader::load(const std::string& url) {
    web_.loads.push_back(url);
    loading_ = url;
    widget_->setText(
        QString::fromStdString("<b>Log in to continue</b><br><br>Email or phone<br>"
                               "[                              ]<br><br>Password<br>"
                               "[                              ]<br><br>[ Log In ]<br><br><small>" +
                               url + "</small>"));
}

// A manager on the fake web, the fake clock and a memory secret store.
struct FakeLogin {
    FakeWeb web;
    FakeClock clock;
    std::shared_ptr<OVSecretStore> secrets = OVSecretStore::inMemory();

    std::unique_ptr<OVAuthenticationManager> makeManager() {
        OVAuthenticationManager::Setup setup;
        setup.service = testService();
        setup.secrets = secrets;
        setup.clock = [this] { return clock.now; };
        setup.pageLoaders = [this](OVAuthenticationManager&) {
            return std::make_unique<FakePageLoader>(web);
        };
        return std::make_unique<OVAuthenticationManager>(std::move(setup));
    }

    // User 4242 with Backlot access ("xtrn" too) and a token valid for an hour.
    void confirmEverything(OVAuthenticationManager& manager) const;
};

inline OVCookie cookie(std::string name, std::string value, std::string domain) {
    return {std::move(name), std::move(value), std::move(domain), "/", true};
}

inline void FakeLogin::confirmEverything(OVAuthenticationManager& manager) const {
    manager.cookies().setCookie(cookie("c_user", "4242", ".social.example"));
    manager.cookies().setCookie(cookie("xtrn", "x", ".backlot.example"));
    manager.confirmOrvantaAccess();
    manager.confirmBacklotAccess();
    manager.confirmCSRFToken("tok", clock.now + 3600);
}

} // namespace gatepass_test
