#include "Crashcatch/OVDataCompression.h"

#include <zlib.h>

#include <limits>

std::optional<std::vector<std::uint8_t>> newDataByCompressingWithGZIP(std::span<const std::uint8_t> data) {
    if (data.size() > std::numeric_limits<uInt>::max()) {
        return std::nullopt;
    }
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int finished = deflate(&stream, Z_FINISH);
    const uLong written = stream.total_out;
    if (deflateEnd(&stream) != Z_OK || finished != Z_STREAM_END) {
        return std::nullopt;
    }
    out.resize(written);
    return out;
}

std::optional<std::vector<std::uint8_t>> newDataByDecompressingWithGZIP(std::span<const std::uint8_t> data,
                                                                        std::size_t maxBytes) {
    if (data.empty()) {
        return std::vector<std::uint8_t>();
    }
    if (data.size() > std::numeric_limits<uInt>::max()) {
        return std::nullopt;
    }
    z_stream stream{};
    if (inflateInit2(&stream, 47) != Z_OK) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out(std::min(maxBytes, data.size() + data.size() / 2));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    int status = Z_OK;
    while (status == Z_OK) {
        if (stream.total_out >= out.size()) {
            if (out.size() >= maxBytes) {
                break;
            }
            out.resize(std::min(maxBytes, out.size() + std::max<std::size_t>(data.size() / 2, 1)));
        }
        stream.next_out = out.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(
            std::min<std::size_t>(out.size() - stream.total_out, std::numeric_limits<uInt>::max()));
        status = inflate(&stream, Z_SYNC_FLUSH);
    }
    const uLong written = stream.total_out;
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
        return std::nullopt;
    }
    out.resize(written);
    return out;
}
