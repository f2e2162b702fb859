// IResourceManager: a composition's resource store. A registry of immutable resources by the 64-bit id
// that image, video, sound and model values carry, beside the cache folder (the setting
// "resourceCachePath") in which the resources' files live under their cache names.
//
// A composition owns its store exclusively and destroys it through this interface. Everything past the
// two registry operations has a default that behaves as a store without entries to list and without a
// cache folder, so small stores made for tests only implement what they use; ResourceManager
// (resource_manager_impl.h) is the engine's store and implements all of it.
//
// File names that reach the store come from documents and renderers: only plain names (no "/", no "..",
// no NUL, not empty) are ever joined to the cache folder, and nothing outside the folder is touched.

#pragma once

#include "Wire/editor_records.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kelvo::engine {

class Resource;

using ResourceMap = std::map<std::uint64_t, std::shared_ptr<const Resource>>;

// A read-only view of a registry in ascending id; valid while the registry is not changed.
struct ResourceRange {
    ResourceMap::const_iterator first;
    ResourceMap::const_iterator last;
    std::size_t count = 0;

    ResourceMap::const_iterator begin() const { return first; }
    ResourceMap::const_iterator end() const { return last; }
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
};

class IResourceManager {
  public:
    virtual ~IResourceManager() = default;

    // ---- Registry

    // Stores the resource under the id, replacing any resource stored under it. Id 0 and a null resource
    // are refused with a printed line.
    virtual void addResource(std::uint64_t opaque, std::shared_ptr<const Resource> resource) = 0;
    // Without an entry, nothing changes.
    virtual void removeResource(std::uint64_t opaque);
    // The resource stored under the id, or null.
    virtual std::shared_ptr<const Resource> findResource(std::uint64_t opaque) const = 0;

    // ---- Cache folder

    // True when the setting "resourceCachePath" is non-empty text; the folder itself is not looked at.
    virtual bool hasValidCacheDirectory() const;
    // Copies the regular file at `sourcePath` into the cache folder under the plain name `fileName`,
    // replacing a file of that name. False, after a printed line, when nothing was copied.
    virtual bool copyFileToCache(std::string sourcePath, std::string fileName) const;
    // Writes each file of the resource whose bytes are held in memory and which the cache folder lacks
    // (or holds incomplete). False, after a printed line, when a file that should be written was not.
    virtual bool ensureResourceInCache(std::shared_ptr<const Resource> resource) const;
    // The size in bytes of the resource's file of that type (1 main file, 2 bookmark, 3 preview); 0 when
    // it cannot be told (see tryResourceSize).
    virtual std::uint64_t resourceSize(std::uint64_t opaque, std::shared_ptr<const Resource> resource,
                                       ResourceFileType type) const;
    // The same, with nothing when the size cannot be told (no such file, no cache folder, unreadable).
    virtual std::optional<std::uint64_t> tryResourceSize(std::uint64_t opaque,
                                                         std::shared_ptr<const Resource> resource,
                                                         ResourceFileType type) const;
    // The resource whose file of that type carries its bytes, loaded whole from the cache folder when
    // needed (a data file is then parsed anew); a rebuilt resource is also stored under the id. When the
    // bytes cannot be loaded, the given resource comes back unchanged.
    virtual std::shared_ptr<const Resource>
    ensureDataForResourceFile(std::uint64_t opaque, std::shared_ptr<const Resource> resource,
                              ResourceFileType type);
    // The bytes [offset, offset + count) of the resource's file of that type, cut at the end of the file,
    // as a file whose `offset` and `length` describe them. Reads only that range (from memory when the
    // whole file is held there, else from the cache folder) and stores nothing. Nothing when the file
    // cannot be read.
    virtual std::optional<ResourceFile> readResourceFileRange(std::uint64_t opaque,
                                                              std::shared_ptr<const Resource> resource,
                                                              ResourceFileType type, std::uint64_t offset,
                                                              std::uint64_t count) const;
    // The cache folder, "/" and the file's cache name; empty when there is no cache folder or the name is
    // not a plain file name.
    virtual std::string cachedFilePathForFile(ResourceFile file) const;

    // ---- Listing and names

    virtual ResourceRange resources() const;
    virtual ResourceMap::const_iterator begin() const;
    virtual ResourceMap::const_iterator end() const;
    // The name itself when no stored resource bears it (ignoring the case of ASCII letters), else a
    // numbered variant ("Photo 2.png") that none bears.
    virtual std::string uniqueResourceName(std::string name) const;

    // A new, empty store on the same configuration (and so the same cache folder), owned by the caller;
    // null for a store that cannot make one.
    virtual std::unique_ptr<IResourceManager> createChildResourceManager() const;
};

// True for a name that may be joined to the cache folder: not empty, no "/", no "..", no NUL.
bool isPlainCacheFileName(const std::string& name);

} // namespace kelvo::engine
