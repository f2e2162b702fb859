// The errors of the document containers' own domain, each with its failure reason.

#pragma once

#include "Outcome/KEError.h"

#include <cstdint>
#include <string>

namespace kelvo::docstore {

KEError serializedDataNotOfTheRightType();
KEError invalidZipPath(const std::string& entryName);
// An entry whose data does not have the size the archive declares for it.
KEError entryLargerThanDeclared(const std::string& entryName);
KEError entrySmallerThanDeclared(const std::string& entryName);
// An entry that cannot be read for what the archive does with it, not for what it holds.
KEError entryEncrypted(const std::string& entryName);
KEError entryCompressionNotSupported(const std::string& entryName);
KEError noCompositionInArchive();
KEError unparsablePreview();
KEError unparsableInfo();
KEError resourceNotFound(const std::string& resourceName, const std::string& lastPlaceLooked);
KEError resourceTooLarge(const std::string& entryName);
KEError tooManyEntries(std::uint64_t limit);
KEError nestedTooDeep(std::uint64_t limit);
KEError unpackedTooLarge(std::uint64_t limit);
// Unpacking would take more room than `folder` (quoted) has free.
KEError notEnoughSpaceToUnpack(std::uint64_t needed, std::uint64_t available, const std::string& folder);

} // namespace kelvo::docstore
