// Opening a media file's bytes with ffmpeg so that they open nothing but themselves.
//
// A media file comes from a document, so it is outside input. ffmpeg picks a demuxer by what the bytes
// look like, and some demuxers (playlists, manifests, concatenation lists, movies with external data
// references) open further files or URLs that the bytes name: a file stored as a movie could then fetch
// from the network or read files outside the document. Only the containers the programs read are allowed,
// and every open beyond the caller's own bytes is refused.
//
// Header only: the video module and the editor each link ffmpeg themselves.

#pragma once

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <cerrno>

namespace kelvo::viewforge {

// The demuxers of movies (QuickTime and MPEG-4 share one) with those of the still pictures the renderer
// shows as videos of one picture, and the movies with the sound files the editor reads.
inline constexpr const char* kKRMovieFormats = "mov,mp4,m4a,3gp,3g2,mj2,png_pipe,jpeg_pipe";
inline constexpr const char* kKRMovieAndSoundFormats = "mov,mp4,m4a,3gp,3g2,mj2,aiff,mp3,wav";

// Refuses any file or URL a demuxer asks to open.
inline int KRRefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

// avformat_open_input over `format`, whose `pb` the caller has set to its own reader of the bytes (the
// caller closes it), with only `formats` allowed and no other file or URL opened. On failure ffmpeg frees
// `format` and sets it to null. ffmpeg's status: negative on failure.
inline int KROpenMediaInput(AVFormatContext*& format, const char* formats) {
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->io_open = KRRefuseNestedOpen;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", formats, 0);
    // No protocol is named "none": a protocol opened by any other way than io_open is refused too.
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    const int status = avformat_open_input(&format, nullptr, nullptr, &options);
    av_dict_free(&options);
    return status;
}

} // namespace kelvo::viewforge
