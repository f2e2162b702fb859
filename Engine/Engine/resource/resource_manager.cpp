#include "Engine/resource/resource_manager.h"

#include "Engine/resource/resource.h"

#include <utility>

namespace kelvo::engine {

namespace {

const ResourceMap& emptyResources() {
    static const ResourceMap empty;
    return empty;
}

} // namespace

bool isPlainCacheFileName(const std::string& name) {
    return !name.empty() && name != "." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos && name.find("..") == std::string::npos;
}

void IResourceManager::removeResource(std::uint64_t) {}

bool IResourceManager::hasValidCacheDirectory() const {
    return false;
}

bool IResourceManager::copyFileToCache(std::string, std::string) const {
    return false;
}

bool IResourceManager::ensureResourceInCache(std::shared_ptr<const Resource>) const {
    return true;
}

std::uint64_t IResourceManager::resourceSize(std::uint64_t opaque, std::shared_ptr<const Resource> resource,
                                             ResourceFileType type) const {
    return tryResourceSize(opaque, std::move(resource), type).value_or(0);
}

std::optional<std::uint64_t> IResourceManager::tryResourceSize(std::uint64_t, std::shared_ptr<const Resource>,
                                                               ResourceFileType) const {
    return std::nullopt;
}

std::shared_ptr<const Resource>
IResourceManager::ensureDataForResourceFile(std::uint64_t, std::shared_ptr<const Resource> resource,
                                            ResourceFileType) {
    return resource;
}

std::optional<ResourceFile> IResourceManager::readResourceFileRange(std::uint64_t,
                                                                    std::shared_ptr<const Resource>,
                                                                    ResourceFileType, std::uint64_t,
                                                                    std::uint64_t) const {
    return std::nullopt;
}

std::string IResourceManager::cachedFilePathForFile(ResourceFile) const {
    return std::string();
}

ResourceRange IResourceManager::resources() const {
    return ResourceRange{emptyResources().begin(), emptyResources().end(), 0};
}

ResourceMap::const_iterator IResourceManager::begin() const {
    return emptyResources().begin();
}

ResourceMap::const_iterator IResourceManager::end() const {
    return emptyResources().end();
}

std::string IResourceManager::uniqueResourceName(std::string name) const {
    return name;
}

std::unique_ptr<IResourceManager> IResourceManager::createChildResourceManager() const {
    return nullptr;
}

} // namespace kelvo::engine
