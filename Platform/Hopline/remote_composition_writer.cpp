#include "Hopline/remote_composition_writer.h"

#include "Hopline/channel.h"
#include "Hopline/remote_device_protocol.h"

#include "Dispatch/queue.h"
#include "Docstore/KDocument.h"
#include "Docstore/KZipDocument.h"
#include "Docstore/package_files.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <system_error>

namespace kelvo::hopline {

namespace fs = std::filesystem;

namespace {

KEError compositionError(std::int64_t code, std::string message) {
    return KEError{KNCompositionErrorDomain, code, std::move(message), {}};
}

std::uint32_t nextTag() {
    static std::atomic<std::uint32_t> tag{0};
    return ++tag;
}

} // namespace

KEResult<std::vector<std::uint8_t>> KNArchiveCompositionPackage(const fs::path& package,
                                                                const std::string& name) {
    std::error_code error;
    if (!fs::is_directory(package, error)) {
        return compositionError(1, "The composition " + package.string() + " is not a package folder");
    }
    KZipDocument archive(name);
    KEResult<std::unique_ptr<KDocumentSaveContext>> context = archive.beginSaveToURL({});
    if (!context) {
        return context.error();
    }
    for (auto entry = fs::recursive_directory_iterator(package, error); !error && entry != fs::end(entry);
         entry.increment(error)) {
        if (!entry->is_regular_file(error) || entry->is_symlink(error)) {
            continue;
        }
        const std::string member = fs::relative(entry->path(), package, error).generic_string();
        if (error || !kelvo::docstore::isPlainMemberPath(member)) {
            continue;
        }
        if (KEResult<void> added = archive.addFileContents(entry->path(), false, member, *context.value());
            !added) {
            return added.error();
        }
    }
    if (error) {
        return KEPosixError(error.value(), "Could not list " + package.string());
    }
    const fs::path temporary = KDocument::randomTempURLForWriting();
    fs::create_directories(temporary, error);
    const fs::path file = temporary / (name.empty() ? "Untitled.lattix" : "composition.lattix");
    KEResult<void> written = archive.completeSave(*context.value(), file);
    KEResult<std::vector<std::uint8_t>> bytes = compositionError(2, "Could not pack the composition");
    if (written) {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
        if (in.bad()) {
            bytes = compositionError(2, "Could not read the packed composition");
        } else {
            bytes = std::move(data);
        }
    } else {
        bytes = written.error();
    }
    fs::remove_all(temporary, error);
    return bytes;
}

std::shared_ptr<KNRemoteCompositionWriter>
KNRemoteCompositionWriter::initWithCompositionPackage(fs::path package, std::string name) {
    return std::shared_ptr<KNRemoteCompositionWriter>(
        new KNRemoteCompositionWriter(std::move(package), std::move(name)));
}

void KNRemoteCompositionWriter::sendCompositionOverChannel(const std::shared_ptr<KNChannel>& channel,
                                                           dispatch::Queue& queue, Completion completion) {
    completion_ = std::move(completion);
    channel_ = channel;
    KEResult<std::vector<std::uint8_t>> archive = KNArchiveCompositionPackage(package_, name_);
    if (!archive) {
        queue.async([self = shared_from_this(), error = archive.error()] { self->complete(error); });
        return;
    }
    if (archive.value().size() > kKNMaxCompositionBytes) {
        queue.async([self = shared_from_this()] {
            self->complete(compositionError(3, "The composition is too large to send to a device"));
        });
        return;
    }
    const std::uint32_t tag = nextTag();
    // The handlers hold the writer: the transfer lives until the device answers or the connection ends.
    std::shared_ptr<KNRemoteCompositionWriter> self = shared_from_this();
    channel->setFrameHandler(KNFrameTypeCompositionResult, &queue, [self, tag](const KNFrame& frame) {
        if (frame.tag != tag) {
            return;
        }
        if (frame.payload.empty()) {
            self->complete(std::nullopt);
        } else {
            self->complete(compositionError(
                4, std::string(reinterpret_cast<const char*>(frame.payload.data()), frame.payload.size())));
        }
    });
    channel->setCloseHandler(this, &queue, [self] {
        self->complete(compositionError(5, "The device went away before it answered"));
    });
    channel->sendFrame(KNFrameTypeComposition, tag, std::move(archive).value());
}

void KNRemoteCompositionWriter::complete(std::optional<KEError> error) {
    if (done_) {
        return;
    }
    done_ = true;
    if (const std::shared_ptr<KNChannel> channel = channel_.lock()) {
        channel->setFrameHandler(KNFrameTypeCompositionResult, nullptr, {});
        channel->setCloseHandler(this, nullptr, {});
    }
    Completion completion = std::move(completion_);
    completion_ = nullptr;
    if (completion) {
        completion(std::move(error));
    }
}

} // namespace kelvo::hopline
