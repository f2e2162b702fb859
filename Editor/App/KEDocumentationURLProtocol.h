// KEDocumentationURLProtocol: the in-process scheme "lattix-docs-internal" that serves the documentation
// pages of the application's "html" resource folder to the documentation window. A "lattix-docs" URL
// becomes an internal one by putting its path behind "lattix-docs-internal://", so the start page
// "lattix-docs:///documentation/" is "lattix-docs-internal:///documentation/". A folder serves its
// "index.html"; a path naming nothing fails with code -1.
//
// The URL's path is outside input: only files inside the html folder are served. A path with a ".."
// component, or one that leads outside the folder through a symbolic link, is refused like a missing page.

#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <variant>

inline constexpr const char* KEDocumentationInternalScheme = "lattix-docs-internal";
inline constexpr const char* KEDocumentationScheme = "lattix-docs";
inline constexpr const char* KELegalScheme = "lattix-legal";

struct KEDocumentationLoadError {
    // -1 for a page that is not there (or not allowed); otherwise the read error.
    std::int64_t code = -1;
    QString message;
};

struct KEDocumentationResponse {
    QByteArray data;
    QString mimeType;
};

class KEDocumentationURLProtocol final {
  public:
    static constexpr std::int64_t kMaximumPageBytes = 32 * 1024 * 1024;

    // The "html" resource folder.
    explicit KEDocumentationURLProtocol(std::filesystem::path baseURL);

    static QUrl documentationURLForPath(const QString& path);
    static QUrl documentationURL();
    static bool canInitWithRequest(const QUrl& url);

    const std::filesystem::path& baseURL() const { return baseURL_; }

    // The file a path under the folder names: a folder gives its "index.html"; none when the path names
    // nothing, climbs out with "..", or leads outside the folder.
    std::optional<std::filesystem::path> fileForPath(const QString& path) const;
    std::optional<std::filesystem::path> fileURLForRequest(const QUrl& url) const;

    // The file's MIME type by its name, "application/octet-stream" when it has none.
    static QString mimeTypeForFile(const std::filesystem::path& file);

    // The whole page and its type, or why it could not be loaded.
    std::variant<KEDocumentationResponse, KEDocumentationLoadError> startLoading(const QUrl& url) const;
    std::variant<KEDocumentationResponse, KEDocumentationLoadError> loadPath(const QString& path) const;

  private:
    std::filesystem::path baseURL_;
};
