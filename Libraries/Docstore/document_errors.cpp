#include "Docstore/document_errors.h"

#include "Docstore/KDocument.h"

namespace kelvo::docstore {

namespace {

KEError documentError(KDocumentErrorCode code, std::string message) {
    return KEError{KDocumentErrorDomain, code, std::move(message), {}};
}

} // namespace

KEError serializedDataNotOfTheRightType() {
    return documentError(KDocumentErrorInvalidData, "Serialized data is not of the right type");
}

KEError invalidZipPath(const std::string& entryName) {
    return documentError(KDocumentErrorInvalidData, "Document contains an invalid zip path " + entryName);
}

KEError entryLargerThanDeclared(const std::string& entryName) {
    return documentError(KDocumentErrorInvalidData, "Document contains a file, " + entryName +
                                                        ", that is larger than the archive says.");
}

KEError entrySmallerThanDeclared(const std::string& entryName) {
    return documentError(KDocumentErrorInvalidData, "Document contains a file, " + entryName +
                                                        ", that is smaller than the archive says.");
}

KEError entryEncrypted(const std::string& entryName) {
    return documentError(KDocumentErrorInvalidData,
                         "Document contains a file, " + entryName + ", that is encrypted.");
}

KEError entryCompressionNotSupported(const std::string& entryName) {
    return documentError(KDocumentErrorInvalidData, "Document contains a file, " + entryName +
                                                        ", whose compression method is not supported.");
}

KEError noCompositionInArchive() {
    return documentError(KDocumentErrorNoComposition,
                         "The archive holds no composition: no \"graph\" at its top and no folder ending in "
                         "\".kelvo\"");
}

KEError unparsablePreview() {
    return documentError(KDocumentErrorUnreadableInfo, "Couldn't parse document preview");
}

KEError unparsableInfo() {
    return documentError(KDocumentErrorUnreadableInfo,
                         "We decoded but were not able to parse the info from the document");
}

KEError resourceNotFound(const std::string& resourceName, const std::string& lastPlaceLooked) {
    return documentError(KDocumentErrorMissingResource, "Trying to save resource (" + resourceName +
                                                            "), we were unable to locate it in the cache (" +
                                                            lastPlaceLooked + ").");
}

KEError resourceTooLarge(const std::string& entryName) {
    return documentError(KDocumentErrorTooLarge,
                         "Document contains a resource, " + entryName + ", that is too large.");
}

KEError tooManyEntries(std::uint64_t limit) {
    return documentError(KDocumentErrorTooLarge,
                         "Document contains more than " + std::to_string(limit) + " files.");
}

KEError nestedTooDeep(std::uint64_t limit) {
    return documentError(KDocumentErrorTooLarge,
                         "Document contains folders nested more than " + std::to_string(limit) + " deep.");
}

KEError unpackedTooLarge(std::uint64_t limit) {
    return documentError(KDocumentErrorTooLarge, "Document is too large once unpacked (more than " +
                                                     std::to_string(limit) + " bytes).");
}

KEError notEnoughSpaceToUnpack(std::uint64_t needed, std::uint64_t available, const std::string& folder) {
    return documentError(KDocumentErrorTooLarge,
                         "Document needs " + std::to_string(needed) + " bytes once unpacked, more than the " +
                             std::to_string(available) + " bytes free in " + folder + ".");
}

} // namespace kelvo::docstore
