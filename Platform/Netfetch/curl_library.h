// CurlLibrary: libcurl, opened when a transfer first needs it instead of being linked. libcurl brings
// some 25 more shared libraries (TLS, Kerberos, LDAP, SSH, HTTP/2...) whose loading and initialisers
// would otherwise cost every program that links the engine a good part of its start-up, whether it
// fetches anything or not. Netfetch calls libcurl only through the table of functions below; curl's
// headers still give the types and constants.
//
// Internal to Netfetch (and its tests).

#pragma once

#include <curl/curl.h>

#include <mutex>
#include <string>

namespace kelvo::netfetch::detail {

// The libcurl functions Netfetch calls, resolved from the opened library.
struct CurlApi {
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_free) free = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    decltype(&curl_multi_init) multiInit = nullptr;
    decltype(&curl_multi_cleanup) multiCleanup = nullptr;
    decltype(&curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&curl_multi_perform) multiPerform = nullptr;
    decltype(&curl_multi_poll) multiPoll = nullptr;
    decltype(&curl_multi_wakeup) multiWakeup = nullptr;
    decltype(&curl_multi_info_read) multiInfoRead = nullptr;
    decltype(&curl_url) url = nullptr;
    decltype(&curl_url_cleanup) urlCleanup = nullptr;
    decltype(&curl_url_get) urlGet = nullptr;
    decltype(&curl_url_set) urlSet = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
};

class CurlLibrary {
  public:
    // Opens nothing yet: the library of that file name (as dlopen looks it up) is opened on first use.
    explicit CurlLibrary(std::string fileName);
    CurlLibrary(const CurlLibrary&) = delete;
    CurlLibrary& operator=(const CurlLibrary&) = delete;

    // The process's libcurl, "libcurl.so.4". Never destroyed: once curl_global_init has run, the
    // library stays loaded to the end of the process.
    static CurlLibrary& process();

    // Any thread. The functions, the first call opening the library, resolving every function and
    // running curl_global_init; nullptr when the library, one of its functions or its initialisation
    // is missing, and then error() says why.
    const CurlApi* api();
    // Empty while the library works; else the reason, naming the library, for the user.
    const std::string& error();

  private:
    void load();

    const std::string fileName_;
    std::once_flag loaded_;
    CurlApi functions_;
    bool usable_ = false;
    std::string error_;
};

} // namespace kelvo::netfetch::detail
