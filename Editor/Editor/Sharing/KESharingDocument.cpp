#include "Sharing/KESharingDocument.h"

#include "Document/KEDocument.h"

#include "Docstore/KDocument.h"

namespace {

KEError documentClosedError() {
    return {"com.orvanta.kelvo", -1, "The document is closed.", {}};
}

} // namespace

void KEDocumentSharingAdapter::zipDocument(ArchiveCompletion completion) {
    if (const std::shared_ptr<KEDocument> document = document_.lock()) {
        document->zipDocument(std::move(completion));
    } else {
        completion(documentClosedError());
    }
}

void KEDocumentSharingAdapter::saveCopyAsPackage(const std::filesystem::path& package,
                                                 SaveCompletion completion) {
    if (const std::shared_ptr<KEDocument> document = document_.lock()) {
        document->save(package, KDocumentTypeComposition, KESaveOperation::SaveTo, std::move(completion));
    } else {
        completion(documentClosedError());
    }
}

std::optional<std::filesystem::path> KEDocumentSharingAdapter::fileURLPath() const {
    const std::shared_ptr<KEDocument> document = document_.lock();
    return document ? document->fileURLPath() : std::nullopt;
}
