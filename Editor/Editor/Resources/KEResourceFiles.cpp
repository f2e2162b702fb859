#include "Resources/KEResourceFiles.h"

#include "Resources/KEMediaAsset.h"

#include "Docstore/KDocument.h"

#include <QCryptographicHash>
#include <QImageReader>
#include <QString>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

namespace {

std::string quoted(const std::string& path) {
    return "\"" + path + "\"";
}

std::string temporarySibling(const std::string& path) {
    static thread_local std::mt19937_64 random(std::random_device{}());
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random()));
    return folder + ".writing" + suffix;
}

KEResult<void> writeAll(int fd, const std::uint8_t* bytes, std::size_t size, const std::string& path) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return KEPosixError(errno, "Could not write " + quoted(path));
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

// Moves the finished temporary file into place (without replacing, unless asked) and removes it on failure.
KEResult<void> finish(const std::string& temporary, const std::string& path, bool replace) {
    const int moved = replace ? ::rename(temporary.c_str(), path.c_str()) : ::link(temporary.c_str(), path.c_str());
    const int error = errno;
    if (moved != 0 || !replace) {
        ::unlink(temporary.c_str());
    }
    if (moved != 0) {
        return KEPosixError(error, "Could not write " + quoted(path));
    }
    return {};
}

} // namespace

KEError KEResourceError(std::string message, std::string recoverySuggestion) {
    return KEError{KEResourceErrorDomain, 1, std::move(message), std::move(recoverySuggestion)};
}

bool KEIsRegularFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

KEResult<KEDataRef> KEReadRegularFile(const std::string& path, std::uint64_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return KEPosixError(errno, "Could not open " + quoted(path));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return KEResourceError("Could not read " + quoted(path) + ": it is not a regular file.");
    }
    if (static_cast<std::uint64_t>(status.st_size) > limit) {
        ::close(fd);
        return KEResourceError("Could not read " + quoted(path) + ": it is too large.");
    }
    auto data = std::make_shared<KEData>();
    data->reserve(static_cast<std::size_t>(status.st_size));
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            ::close(fd);
            return KEPosixError(error, "Could not read " + quoted(path));
        }
        if (count == 0) {
            break;
        }
        if (data->size() + static_cast<std::size_t>(count) > limit) {
            ::close(fd);
            return KEResourceError("Could not read " + quoted(path) + ": it is too large.");
        }
        data->insert(data->end(), buffer, buffer + count);
    }
    ::close(fd);
    return KEDataRef(std::move(data));
}

KEResult<void> KEWriteFileAtomically(const std::string& path, const std::uint8_t* bytes, std::size_t size,
                                     bool replace) {
    const std::string temporary = temporarySibling(path);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return KEPosixError(errno, "Could not write " + quoted(path));
    }
    KEResult<void> written = writeAll(fd, bytes, size, path);
    if (written && ::fsync(fd) != 0) {
        written = KEPosixError(errno, "Could not write " + quoted(path));
    }
    ::close(fd);
    if (!written) {
        ::unlink(temporary.c_str());
        return written;
    }
    return finish(temporary, path, replace);
}

KEResult<void> KEWriteStreamToPath(KDocumentInputStream& stream, const std::string& path) {
    const std::string temporary = temporarySibling(path);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return KEPosixError(errno, "Could not write " + quoted(path));
    }
    std::uint8_t buffer[65536];
    std::uint64_t total = 0;
    KEResult<void> result;
    for (;;) {
        KEResult<std::size_t> count = stream.read(buffer, sizeof buffer);
        if (!count) {
            result = count.error();
            break;
        }
        if (count.value() == 0) {
            break;
        }
        total += count.value();
        if (total > kKEMaxResourceFileBytes) {
            result = KEResourceError("Could not write " + quoted(path) + ": the resource is too large.");
            break;
        }
        result = writeAll(fd, buffer, count.value(), path);
        if (!result) {
            break;
        }
    }
    ::close(fd);
    if (!result) {
        ::unlink(temporary.c_str());
        return result;
    }
    return finish(temporary, path, false);
}

std::array<std::uint8_t, 16> KEMD5(const KEData& data) {
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size())),
        QCryptographicHash::Md5);
    std::array<std::uint8_t, 16> sum{};
    for (std::size_t index = 0; index < sum.size() && index < static_cast<std::size_t>(digest.size()); ++index) {
        sum[index] = static_cast<std::uint8_t>(digest[static_cast<qsizetype>(index)]);
    }
    return sum;
}

KEResult<void> KECheckJSON(const KEData& data) {
    try {
        [[maybe_unused]] const nlohmann::json parsed = nlohmann::json::parse(data.begin(), data.end());
    } catch (const nlohmann::json::exception& error) {
        return KEError{"json", error.id, error.what(), {}};
    }
    return {};
}

KEResult<void> KECheckResourceContent(KEResourceType type, const std::string& path) {
    if (!KEIsRegularFile(path)) {
        return KEResourceError("The resource file " + quoted(path) + " is not a regular file.");
    }
    switch (type) {
    case KEResourceType::Image: {
        QImageReader reader(QString::fromStdString(path));
        if (!reader.canRead() || !reader.size().isValid()) {
            return KEResourceError("The file " + quoted(path) + " is not an image that can be read.");
        }
        return {};
    }
    case KEResourceType::Video:
        if (!KEProbeMedia(path, KEMediaKind::Video)) {
            return KEResourceError("The file " + quoted(path) + " is not a video that can be played.");
        }
        return {};
    case KEResourceType::Sound:
        if (!KEProbeMedia(path, KEMediaKind::Sound)) {
            return KEResourceError("The file " + quoted(path) + " is not a sound that can be played.");
        }
        return {};
    case KEResourceType::DataFile: {
        KEResult<KEDataRef> data = KEReadRegularFile(path);
        if (!data) {
            return data.error();
        }
        return KECheckJSON(*data.value());
    }
    case KEResourceType::Model:
        return {};
    }
    return KEResourceError("The resource " + quoted(path) + " is of no known kind.");
}
