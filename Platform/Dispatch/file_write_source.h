// FileWriteSource: runs a handler on a queue after a watched folder or file has been written (inotify).
//
// For a folder, a write is an entry added to it, removed from it or renamed in it, which covers saving a
// document into it in any of the usual ways; changes inside its entries and inside subfolders are not. For a
// file, a write is a change of its contents. The watch follows what the path named when it started: a
// renamed folder is still watched, a deleted one reports nothing more.
//
// Writes that come while a run is pending are merged into that run; runs never overlap, and a write during a
// run leads to one more run. When the kernel drops events, every source runs once.
//
// The queue must outlive the source. After cancel() (or destruction) returns, the handler is not running
// and does not run again, except when cancel() is called from the handler itself, which then finishes.
// cancel() waits for a run on another thread, so a handler must not wait for the thread that cancels it.

#pragma once

#include "Dispatch/queue.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kelvo::dispatch {

class FileWriteSource {
  public:
    using Handler = std::function<void()>;
    // For a folder: whether a change of the entry of that name concerns the handler; the changes of other
    // entries are not writes. Runs on the monitor's thread, which it must not block.
    using EntryFilter = std::function<bool(std::string_view name)>;

    // Starts watching `path`; null when it cannot be watched (it does not exist, cannot be read, or the
    // system has no watches left).
    [[nodiscard]] static std::unique_ptr<FileWriteSource> watch(const std::string& path, Queue& queue,
                                                                Handler handler);
    // The same, counting for a folder only the entries `concerns` accepts.
    [[nodiscard]] static std::unique_ptr<FileWriteSource> watch(const std::string& path, Queue& queue,
                                                                Handler handler, EntryFilter concerns);

    ~FileWriteSource();
    FileWriteSource(const FileWriteSource&) = delete;
    FileWriteSource& operator=(const FileWriteSource&) = delete;

    void cancel();

    struct State; // shared with the process's watch monitor and the queued runs

  private:
    explicit FileWriteSource(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
};

} // namespace kelvo::dispatch
