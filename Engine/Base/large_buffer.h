// Large buffers that are filled soon after they are allocated (a document's text, a message carrying it,
// the nodes of a parsed document) ask the kernel for huge pages. The first touch of every page of fresh
// memory is a fault; a few megabytes in 4 KB pages are thousands of faults, in 2 MB pages a handful.
#pragma once

#include <cstddef>

namespace kelvo::engine {

// Advises huge pages for the whole 2 MB spans inside [data, data + size), memory that should not have been
// touched yet. Nothing for buffers under a few megabytes, or where the system has no huge pages.
void adviseHugePages(const void* data, std::size_t size);

// Reserves room for `count` elements in `vector` (a std::vector), advising huge pages for a large one.
template <class Vector> void reserveLarge(Vector& vector, std::size_t count) {
    vector.reserve(count);
    adviseHugePages(vector.data(), vector.capacity() * sizeof(*vector.data()));
}

} // namespace kelvo::engine
