#include "KEDocumentationURLProtocol.h"

#include <QFile>
#include <QMimeDatabase>

#include <algorithm>

namespace fs = std::filesystem;

KEDocumentationURLProtocol::KEDocumentationURLProtocol(fs::path baseURL) : baseURL_(std::move(baseURL)) {}

QUrl KEDocumentationURLProtocol::documentationURLForPath(const QString& path) {
    return QUrl(QString::fromLatin1(KEDocumentationInternalScheme) + QStringLiteral("://") + path);
}

QUrl KEDocumentationURLProtocol::documentationURL() {
    return documentationURLForPath(QStringLiteral("documentation/"));
}

bool KEDocumentationURLProtocol::canInitWithRequest(const QUrl& url) {
    return url.scheme() == QLatin1String(KEDocumentationInternalScheme);
}

std::optional<fs::path> KEDocumentationURLProtocol::fileForPath(const QString& path) const {
    if (path.contains(QChar(0))) {
        return std::nullopt;
    }
    fs::path relative;
    for (const QString& component : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (component == QLatin1String("..")) {
            return std::nullopt;
        }
        if (component != QLatin1String(".")) {
            relative /= component.toStdString();
        }
    }
    std::error_code error;
    const fs::path base = fs::canonical(baseURL_, error);
    if (error) {
        return std::nullopt;
    }
    fs::path item = fs::canonical(base / relative, error);
    if (error) {
        return std::nullopt;
    }
    if (fs::is_directory(item, error)) {
        item = fs::canonical(item / "index.html", error);
        if (error) {
            return std::nullopt;
        }
    }
    // Symbolic links are followed, but never out of the folder.
    const auto [baseEnd, itemAt] = std::mismatch(base.begin(), base.end(), item.begin(), item.end());
    if (baseEnd != base.end() || !fs::is_regular_file(item, error)) {
        return std::nullopt;
    }
    return item;
}

std::optional<fs::path> KEDocumentationURLProtocol::fileURLForRequest(const QUrl& url) const {
    if (!canInitWithRequest(url)) {
        return std::nullopt;
    }
    return fileForPath(url.path(QUrl::FullyDecoded));
}

QString KEDocumentationURLProtocol::mimeTypeForFile(const fs::path& file) {
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(QString::fromStdString(file.string()), QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault()) {
        return QStringLiteral("application/octet-stream");
    }
    return type.name();
}

std::variant<KEDocumentationResponse, KEDocumentationLoadError> KEDocumentationURLProtocol::startLoading(
    const QUrl& url) const {
    if (!canInitWithRequest(url)) {
        return KEDocumentationLoadError{};
    }
    return loadPath(url.path(QUrl::FullyDecoded));
}

std::variant<KEDocumentationResponse, KEDocumentationLoadError> KEDocumentationURLProtocol::loadPath(
    const QString& path) const {
    const std::optional<fs::path> file = fileForPath(path);
    if (!file) {
        return KEDocumentationLoadError{};
    }
    QFile input(QString::fromStdString(file->string()));
    if (!input.open(QIODevice::ReadOnly)) {
        return KEDocumentationLoadError{static_cast<std::int64_t>(input.error()), input.errorString()};
    }
    if (input.size() > kMaximumPageBytes) {
        return KEDocumentationLoadError{static_cast<std::int64_t>(QFileDevice::ReadError),
                                        QStringLiteral("The page is too large")};
    }
    KEDocumentationResponse response;
    response.data = input.readAll();
    if (input.error() != QFileDevice::NoError) {
        return KEDocumentationLoadError{static_cast<std::int64_t>(input.error()), input.errorString()};
    }
    response.mimeType = mimeTypeForFile(*file);
    return response;
}
