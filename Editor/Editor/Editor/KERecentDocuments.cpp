#include "Editor/KERecentDocuments.h"

#include "Preferences/preferences.h"

#include <QDir>

#include <algorithm>

using kelvo::preferences::KEPreferences;

std::vector<std::string> KERecentDocuments::paths() {
    const std::vector<std::string> stored = KEPreferences::recentDocumentURLs();
    // The file is the user's to edit: keep what reads as a list of absolute paths, each once, within bounds.
    std::vector<std::string> paths;
    for (const std::string& path : stored) {
        if (paths.size() == kMaximumCount) {
            break;
        }
        if (!path.empty() && path.front() == '/' &&
            std::find(paths.begin(), paths.end(), path) == paths.end()) {
            paths.push_back(path);
        }
    }
    // What is left out goes from the file too, rather than being carried along by every later write of it.
    if (paths != stored) {
        KEPreferences::setRecentDocumentURLs(paths);
    }
    return paths;
}

void KERecentDocuments::noteDocument(const std::filesystem::path& path) {
    std::error_code error;
    std::string absolute = std::filesystem::absolute(path, error).lexically_normal().string();
    while (absolute.size() > 1 && absolute.back() == '/') {
        absolute.pop_back();
    }
    std::vector<std::string> list = paths();
    std::erase(list, absolute);
    list.insert(list.begin(), absolute);
    if (list.size() > kMaximumCount) {
        list.resize(kMaximumCount);
    }
    KEPreferences::setRecentDocumentURLs(list);
}

void KERecentDocuments::clear() {
    KEPreferences::setRecentDocumentURLs({});
}

std::string KERecentDocuments::pathWithLastTwoDirectories(const std::string& path) {
    std::string expanded = path;
    if (expanded.starts_with("~")) {
        expanded = QDir::homePath().toStdString() + expanded.substr(1);
    }
    const std::filesystem::path folder = std::filesystem::path(expanded).parent_path();
    std::vector<std::string> components;
    for (const auto& component : folder) {
        if (!component.empty()) {
            components.push_back(component.string());
        }
    }
    if (components.size() < 2) {
        return {};
    }
    std::filesystem::path result;
    for (std::size_t i = components.size() - 2; i < components.size(); ++i) {
        result /= components[i];
    }
    return result.string();
}
