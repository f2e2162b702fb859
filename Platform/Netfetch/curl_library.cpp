#include "Netfetch/curl_library.h"

#include <dlfcn.h>

#include <utility>

namespace kelvo::netfetch::detail {

namespace {

// Sets `function` to the library's symbol of that name; false when it has none.
template <typename Function>
bool resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// Why dlopen or dlsym failed, as the loader says.
std::string loaderError() {
    const char* text = dlerror();
    return text != nullptr ? text : "no reason given";
}

bool resolveAll(void* library, CurlApi& api) {
    return resolve(library, "curl_global_init", api.globalInit) && resolve(library, "curl_free", api.free) &&
           resolve(library, "curl_easy_init", api.easyInit) &&
           resolve(library, "curl_easy_cleanup", api.easyCleanup) &&
           resolve(library, "curl_easy_setopt", api.easySetopt) &&
           resolve(library, "curl_easy_getinfo", api.easyGetinfo) &&
           resolve(library, "curl_easy_strerror", api.easyStrerror) &&
           resolve(library, "curl_multi_init", api.multiInit) &&
           resolve(library, "curl_multi_cleanup", api.multiCleanup) &&
           resolve(library, "curl_multi_add_handle", api.multiAddHandle) &&
           resolve(library, "curl_multi_remove_handle", api.multiRemoveHandle) &&
           resolve(library, "curl_multi_perform", api.multiPerform) &&
           resolve(library, "curl_multi_poll", api.multiPoll) &&
           resolve(library, "curl_multi_wakeup", api.multiWakeup) &&
           resolve(library, "curl_multi_info_read", api.multiInfoRead) && resolve(library, "curl_url", api.url) &&
           resolve(library, "curl_url_cleanup", api.urlCleanup) && resolve(library, "curl_url_get", api.urlGet) &&
           resolve(library, "curl_url_set", api.urlSet) &&
           resolve(library, "curl_slist_append", api.slistAppend) &&
           resolve(library, "curl_slist_free_all", api.slistFreeAll);
}

} // namespace

CurlLibrary::CurlLibrary(std::string fileName) : fileName_(std::move(fileName)) {}

CurlLibrary& CurlLibrary::process() {
    static CurlLibrary* const library = new CurlLibrary("libcurl.so.4");
    return *library;
}

const CurlApi* CurlLibrary::api() {
    std::call_once(loaded_, [this] { load(); });
    return usable_ ? &functions_ : nullptr;
}

const std::string& CurlLibrary::error() {
    api();
    return error_;
}

void CurlLibrary::load() {
    const std::string cannot = "Web transfers need " + fileName_ + ", which could not be loaded: ";
    // Local: curl's symbols and those of the libraries it brings stay out of the process's global scope.
    void* library = dlopen(fileName_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        error_ = cannot + loaderError();
        return;
    }
    if (!resolveAll(library, functions_)) {
        error_ = cannot + loaderError();
        functions_ = {};
        dlclose(library);
        return;
    }
    if (const CURLcode code = functions_.globalInit(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
        // The library stays loaded: curl_global_init may have set up part of its TLS library.
        error_ = "Web transfers need " + fileName_ +
                 ", which could not be initialised: " + functions_.easyStrerror(code);
        functions_ = {};
        return;
    }
    usable_ = true;
}

} // namespace kelvo::netfetch::detail
