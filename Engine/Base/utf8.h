// Strict UTF-8: what every text the engine holds and sends must be. Text from outside (documents, wire
// messages, data files) is made valid where it enters, each ill-formed part becoming U+FFFD, so that
// strict readers elsewhere (MessagePack and YAML libraries) accept whatever the engine writes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvo::engine {

// Strictly valid UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut sequence.
bool isValidUtf8(std::string_view text);

// The text with each maximal ill-formed part (a byte that cannot start a sequence, or the start of a
// sequence cut short) replaced by U+FFFD; valid text comes back unchanged.
std::string validUtf8(std::string_view text);

// The same in place; true when something was replaced.
bool makeValidUtf8(std::string& text);

} // namespace kelvo::engine
