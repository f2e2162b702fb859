// Streams of resource files for the resource manager's copies into a cache folder. The infos of a document
// read from a zip archive name files inside the archive ("<document>.lattix/resources/<name>"); no such file
// exists on disk, so the provider opens the archive anew and streams the member. Every other path, and every
// failure to reach a member (logged), gives a stream on the path as it stands, which fails when read if
// there is no such file.

#pragma once

#include "Model/KEResourceInfo.h"

#include "Docstore/KDocument.h"

#include <memory>
#include <optional>
#include <string>

class KEResourceDataProvider {
  public:
    virtual ~KEResourceDataProvider() = default;
    // Unopened: the stream opens on its first read and reports its errors there.
    virtual std::unique_ptr<KDocumentInputStream> inputStreamForFileAtPath(const std::string& path,
                                                                           const KEResourceInfo& info) = 0;
};

class KEResourceManagerDataProvider final : public KEResourceDataProvider {
  public:
    std::unique_ptr<KDocumentInputStream> inputStreamForFileAtPath(const std::string& path,
                                                                   const KEResourceInfo& info) override;

    struct DocumentAndMember {
        std::string documentURL;  // the path up to and including ".<extension>"
        std::string resourcePath; // "resources/<rest>"
    };
    // Splits a path at the first ".<extension>/resources" that has something after it; none without one.
    static std::optional<DocumentAndMember> documentURLFromResourcePath(const std::string& path,
                                                                        const std::string& expectedExtension);
};

// A stream on a file on disk: opens on the first read, reports a missing or unreadable file there.
std::unique_ptr<KDocumentInputStream> KEFileInputStream(const std::string& path);
