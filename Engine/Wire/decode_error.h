// DecodeError: the one exception every decoding failure of a wire message leaves as.
//
// Wire messages come from outside (a renderer may be a device on a USB cable), so a receiver must be able
// to drop any message it cannot read with one catch clause and carry on. The kind tells apart a message
// that ended early, bytes that are not MessagePack, a document of the wrong shape, and a document beyond
// the limits the decoder accepts; the text is meant for a log line.

#pragma once

#include <stdexcept>
#include <string>

namespace kelvo {

class DecodeError : public std::runtime_error {
  public:
    enum class Kind {
        InsufficientBytes, // the bytes end before the first document is complete (also: no bytes)
        ParseError,        // the bytes are not MessagePack
        TypeError,         // a well-formed document whose shape or types the record does not accept
        LimitExceeded,     // larger, deeper or with more elements than a message may be
    };

    DecodeError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}

    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

} // namespace kelvo
