// The recent documents list, kept in the preferences: absolute paths, the most recent first, each once, at
// most kMaximumCount. A document whose file has gone keeps its entry until it falls off the end or the list
// is cleared. Main thread.

#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

class KERecentDocuments final {
  public:
    static constexpr std::size_t kMaximumCount = 10;

    static std::vector<std::string> paths();
    // Moves (or adds) the document to the front.
    static void noteDocument(const std::filesystem::path& path);
    static void clear();
    // The second line the recent list shows under a document's name: the names of the last two folders above
    // it ("ann/Documents" for /Users/ann/Documents/Proto.lattix; "/Users" for /Users/Proto.lattix; empty for
    // a document in the root folder).
    static std::string pathWithLastTwoDirectories(const std::string& path);
    // The Open Recent menu's line for each of `paths`: the document's name and its two folders. Where two
    // lines would read the same (a folder "Proto" beside an archive "Proto.lattix"), both name the
    // document by its whole file name.
    static std::vector<std::string> menuTitles(const std::vector<std::string>& paths);
};
