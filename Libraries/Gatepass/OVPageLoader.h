// OVPageLoader: what the login window needs of a web page: load an address, stop, report the start and the
// end of each main-frame load, and a widget that shows the page. The real one is a Qt WebEngine page on an
// off-the-record profile that shares the login's cookie jar; tests use a fake one.
//
// Main thread.

#pragma once

#include <memory>
#include <string>

class OVCookieJar;
class OVLoginAddresses;
class QWidget;

// The end of one main-frame load.
struct OVLoadedPage {
    std::string url;
    int httpStatus = 0; // 0: the load failed without an answer
    std::string body;   // the page's text (for the token page, its JSON)
};

class OVPageLoaderClient {
  public:
    virtual void pageLoadStarted(const std::string& url) = 0;
    virtual void pageLoadFinished(const OVLoadedPage& page) = 0;

  protected:
    ~OVPageLoaderClient() = default;
};

class OVPageLoader {
  public:
    virtual ~OVPageLoader() = default;
    virtual void setClient(OVPageLoaderClient* client) = 0;
    virtual void load(const std::string& url) = 0;
    virtual void stop() = 0;
    // The page as the user sees it; owned by the loader until the login window takes it as a child.
    virtual QWidget* widget() = 0;

    // A Qt WebEngine page whose off-the-record profile starts from `cookies`, hands back every cookie of the
    // configured hosts it receives, and lets the page read or send cookies only with the configured origins.
    static std::unique_ptr<OVPageLoader> webEngine(OVCookieJar& cookies, const OVLoginAddresses& addresses);
};
