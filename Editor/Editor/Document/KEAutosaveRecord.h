// KEAutosaveRecord: the note beside a document's autosave that says whose it is (its file, type and name,
// and the state of its file when it was read), so that a start after a crash can offer the autosave back.
// A living document holds its record locked (flock), as private folders are: the records nobody holds are
// those of documents whose editor ended without removing them.
//
// In the autosave folder a document's autosave is "<name>.<extension>" and its record "<name>.json".

#pragma once

#include "Docstore/package_files.h"
#include "Outcome/KEError.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What a document's file looked like when it was read or written: its modification time and size (a
// package's: its graph's, which every save rewrites).
struct KEFileStamp {
    std::int64_t modifiedNanoseconds = 0;
    std::uint64_t size = 0;

    bool operator==(const KEFileStamp&) const = default;
    // None when nothing (or no package with a graph) is at `document`.
    static std::optional<KEFileStamp> of(const std::filesystem::path& document);
};

struct KEAutosaveInfo {
    std::optional<std::filesystem::path> file; // the document's own file; none: untitled
    std::string fileType;                      // the document's type; empty: the autosave's
    std::string name;                          // what the document was called
    std::optional<KEFileStamp> stamp;          // the document's file as it was read

    bool operator==(const KEAutosaveInfo&) const = default;
};

class KEAutosaveRecord {
  public:
    // The record of the autosave `name` in `folder`, made (or taken over) and locked.
    [[nodiscard]] static KEResult<KEAutosaveRecord> create(const std::filesystem::path& folder,
                                                           const std::string& name);

    KEAutosaveRecord() = default;
    KEAutosaveRecord(KEAutosaveRecord&&) noexcept = default;
    KEAutosaveRecord& operator=(KEAutosaveRecord&&) noexcept = default;
    KEAutosaveRecord(const KEAutosaveRecord&) = delete;
    KEAutosaveRecord& operator=(const KEAutosaveRecord&) = delete;
    // Lets go of the lock; the record and the autosave stay.
    ~KEAutosaveRecord() = default;

    bool isHeld() const { return lock_.valid(); }
    const std::string& name() const { return name_; }
    const KEAutosaveInfo& info() const { return info_; }
    // The autosave it stands for (for a record found by KEFindLeftAutosaves: the one that is there).
    const std::filesystem::path& autosave() const { return autosave_; }
    void setAutosave(std::filesystem::path autosave) { autosave_ = std::move(autosave); }

    // Writes what the record says, when it changed; a write that fails (a full disk) leaves what it said.
    KEResult<void> write(const KEAutosaveInfo& info);
    // Removes the autosave, then the record, and lets go.
    void removeWithAutosave();

  private:
    std::filesystem::path folder_;
    std::string name_;
    std::filesystem::path autosave_;
    KEAutosaveInfo info_;
    kelvo::docstore::FileDescriptor lock_;
};

// The autosaves in `folder` that editors ended (crashed, were killed) without removing: those last changed
// before `startedAt` whose record nobody holds, oldest first, each with its record now held by the result
// (an autosave without a record gets one, as an untitled document). Records whose autosave is gone are
// removed, as are the hidden temporaries of autosaves that were cut short. Only what reads as an autosave
// is found (named as documents name them, an archive that opens or a package with a graph); every other
// item is left where it is, with a line in the log.
std::vector<KEAutosaveRecord> KEFindLeftAutosaves(const std::filesystem::path& folder,
                                                  std::filesystem::file_time_type startedAt);
