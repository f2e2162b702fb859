// ResourceManager: the engine's resource store. An ordered registry of shared, immutable resources by id,
// and the cache folder named by the setting "resourceCachePath", read afresh at every operation so that a
// new folder takes effect at once.
//
// Files mostly travel by name: the editor writes a resource's files into the folder and announces them
// with a cache name only; renderers hand over captures whose bytes travel in memory. The store bridges the
// two: it writes bytes held in memory into the folder when the folder lacks them, and loads a file's
// bytes from the folder when they are needed, storing a rebuilt resource that carries them.
//
// The folder is shared with the host and its names come from documents and renderers, so every file is
// opened relative to the folder, without following links, and only when its name is a plain file name;
// only regular files are read. Files are written under a temporary name and renamed into place, so a
// file under its final name is always whole. With no folder set, no file is read or written.
//
// Single-threaded: every operation runs on the engine's queue. Stores made from one configuration share
// the folder but each has its own registry.

#pragma once

#include "Engine/resource/resource_manager.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace kelvo::engine {

class EngineConfig;

class ResourceManager final : public IResourceManager {
  public:
    // Files larger than this are not loaded whole, and a ranged read gives at most this many bytes.
    static constexpr std::uint64_t kMaxLoadBytes = 256ull << 20;

    // `config` outlives the store.
    explicit ResourceManager(EngineConfig* config);
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    void addResource(std::uint64_t opaque, std::shared_ptr<const Resource> resource) override;
    void removeResource(std::uint64_t opaque) override;
    std::shared_ptr<const Resource> findResource(std::uint64_t opaque) const override;

    bool hasValidCacheDirectory() const override;
    bool copyFileToCache(std::string sourcePath, std::string fileName) const override;
    bool ensureResourceInCache(std::shared_ptr<const Resource> resource) const override;
    std::optional<std::uint64_t> tryResourceSize(std::uint64_t opaque,
                                                 std::shared_ptr<const Resource> resource,
                                                 ResourceFileType type) const override;
    std::shared_ptr<const Resource> ensureDataForResourceFile(std::uint64_t opaque,
                                                              std::shared_ptr<const Resource> resource,
                                                              ResourceFileType type) override;
    std::optional<ResourceFile> readResourceFileRange(std::uint64_t opaque,
                                                      std::shared_ptr<const Resource> resource,
                                                      ResourceFileType type, std::uint64_t offset,
                                                      std::uint64_t count) const override;
    std::string cachedFilePathForFile(ResourceFile file) const override;

    ResourceRange resources() const override;
    ResourceMap::const_iterator begin() const override { return resources_.begin(); }
    ResourceMap::const_iterator end() const override { return resources_.end(); }
    std::string uniqueResourceName(std::string name) const override;

    std::unique_ptr<IResourceManager> createChildResourceManager() const override;

    // The size of the file's regular file in the cache folder; nothing when there is no folder, the name
    // is not plain, or no regular file of that name can be opened.
    std::optional<std::uint64_t> cachedFileSize(const ResourceFile& file) const;
    // Writes the file's in-memory bytes into the cache folder unless a whole file of that name is there.
    // Files of type 0, without bytes, or holding only a slice of their file are left alone. False, after a
    // printed line, when the file should be written and was not.
    bool ensureResourceFileInCache(const ResourceFile& file) const;
    // True when some stored resource bears the name, compared by fileNamesAreEqual.
    bool resourceExistsWithName(const std::string& name) const;
    // Equal ignoring the case of ASCII letters only.
    static bool fileNamesAreEqual(const std::string& a, const std::string& b);

  private:
    // The setting "resourceCachePath" as text; empty when absent or not text.
    std::string cacheFolder() const;

    // Counts a stored resource's name in namesInUse_ (by `change`, 1 or -1).
    void countName(const Resource& resource, int change);

    EngineConfig* config_;
    ResourceMap resources_;
    // The names of the stored resources with ASCII letters lowered, and how many resources bear each: a
    // name is looked up without a walk over every resource.
    std::unordered_map<std::string, std::size_t> namesInUse_;
};

} // namespace kelvo::engine
