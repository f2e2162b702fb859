#include "Editor/KERecentDocuments.h"

#include "Preferences/preferences.h"

#include "Base/utf8.h"

#include <QByteArray>
#include <QDir>

#include <algorithm>
#include <map>

using kelvo::preferences::KEPreferences;

namespace {

// The list is stored as text: a path that is not UTF-8 goes as a "file://" URL of its bytes, which comes
// back as those bytes, where the text of the path itself would come back with U+FFFD in their place.
constexpr std::string_view kFileScheme = "file://";

std::string storedForm(const std::string& path) {
    if (kelvo::engine::isValidUtf8(path)) {
        return path;
    }
    return std::string(kFileScheme) + QByteArray::fromStdString(path).toPercentEncoding("/").toStdString();
}

std::string pathOfStoredForm(const std::string& stored) {
    if (!stored.starts_with(kFileScheme)) {
        return stored;
    }
    return QByteArray::fromPercentEncoding(QByteArray::fromStdString(stored.substr(kFileScheme.size())))
        .toStdString();
}

std::vector<std::string> storedForms(const std::vector<std::string>& paths) {
    std::vector<std::string> stored;
    stored.reserve(paths.size());
    for (const std::string& path : paths) {
        stored.push_back(storedForm(path));
    }
    return stored;
}

} // namespace

std::vector<std::string> KERecentDocuments::paths() {
    const std::vector<std::string> stored = KEPreferences::recentDocumentURLs();
    // The file is the user's to edit: keep what reads as a list of absolute paths, each once, within bounds.
    std::vector<std::string> paths;
    for (const std::string& entry : stored) {
        const std::string path = pathOfStoredForm(entry);
        if (paths.size() == kMaximumCount) {
            break;
        }
        if (!path.empty() && path.front() == '/' &&
            std::find(paths.begin(), paths.end(), path) == paths.end()) {
            paths.push_back(path);
        }
    }
    // What is left out goes from the file too, rather than being carried along by every later write of it.
    if (std::vector<std::string> kept = storedForms(paths); kept != stored) {
        KEPreferences::setRecentDocumentURLs(kept);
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
    KEPreferences::setRecentDocumentURLs(storedForms(list));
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
