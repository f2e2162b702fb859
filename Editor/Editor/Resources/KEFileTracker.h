// KEFileTracker: watches the files that live resources are linked to and runs the resources' callbacks when
// a file changes. It owns one thread of its own; every request is handed to that thread without waiting
// and runs there in the order of hand-over, and the thread also serves as a worker for the resource
// manager's file reads and image conversions (performBlockOnThread), so file events wait behind long work.
//
// Watching uses inotify on the file's folder, so that saving by replacing the file, renaming it and
// removing it are seen as changes of its path. Events that come within kKEFileTrackerLatencyInSeconds of
// the first are delivered together, once per changed path. A file that does not exist when tracking
// starts is not watched. Releasing the tracker cancels the thread behind the requests handed over before;
// no callback or block runs after that, and the thread ends within about a second.

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

inline constexpr double kKEFileTrackerLatencyInSeconds = 1.0;

// One watched file and the resource linked to it; made without a callback only to stop tracking.
struct KEFileTrackerInfo {
    std::string fileURL;
    std::uint64_t resourceID = 0;
    std::function<void(const std::string& fileURL)> callback;
};

class KEFileTrackerThread;

class KEFileTracker {
  public:
    KEFileTracker();
    ~KEFileTracker();
    KEFileTracker(const KEFileTracker&) = delete;
    KEFileTracker& operator=(const KEFileTracker&) = delete;

    // On the thread: watches the file (kept under its standardized path, one callback per resource; a later
    // one for the same path and resource replaces the earlier), unless no file exists there.
    void startTrackingFileURL(const std::string& fileURL, std::uint64_t resourceID,
                              std::function<void(const std::string& fileURL)> callback);
    // On the thread: forgets the resource's callback for the file; the watch ends with the last one.
    void stopTrackingFileURL(const std::string& fileURL, std::uint64_t resourceID);
    void performBlockOnThread(std::function<void()> block);

    // True while the calling code runs on this tracker's thread.
    bool isOnThread() const;

  private:
    std::shared_ptr<KEFileTrackerThread> thread_;
};

// The path with "~" expanded and "." and ".." components removed (no trailing separator).
std::string KEStandardizedPath(const std::string& path);
