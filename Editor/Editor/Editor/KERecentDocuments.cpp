#include "Editor/KERecentDocuments.h"

#include "Preferences/preferences.h"

#include <QDir>

#include <algorithm>
#include <map>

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

std::vector<std::string> KERecentDocuments::menuTitles(const std::vector<std::string>& paths) {
    const auto title = [](const std::string& path, bool wholeName) {
        const std::filesystem::path file(path);
        const std::string name = (wholeName ? file.filename() : file.stem()).string();
        const std::string folders = pathWithLastTwoDirectories(path);
        return folders.empty() ? name : name + " \xE2\x80\x94 " + folders;
    };
    std::map<std::string, int> uses;
    for (const std::string& path : paths) {
        ++uses[title(path, false)];
    }
    std::vector<std::string> titles;
    titles.reserve(paths.size());
    for (const std::string& path : paths) {
        std::string plain = title(path, false);
        titles.push_back(uses[plain] > 1 ? title(path, true) : std::move(plain));
    }
    return titles;
}
