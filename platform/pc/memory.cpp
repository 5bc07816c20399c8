/*
 * Carries out block operations on the emulated address space. read, write and fill mask the
 * address and work in runs that stop at the top of memory, then go on from address 0. move handles
 * overlapping ranges, and span hands out a direct pointer where a range is contiguous.
 */
#include "platform/pc/memory.h"

#include <stdexcept>

namespace platform::pc {

void Memory::read(std::uint32_t linear, void* dst, std::size_t n) const {
    auto* d = static_cast<std::uint8_t*>(dst);
    while (n > 0) {
        linear &= ADDRESS_MASK;
        // At least 1 after masking, so the loop always advances. Four bytes at 0xFFFFE go as two
        // there and two at address 0.
        std::size_t run = MEMORY_SIZE - linear;
        if (run > n) run = n;
        std::memcpy(d, bytes_ + linear, run);
        d += run;
        linear += static_cast<std::uint32_t>(run);
        n -= run;
    }
}

void Memory::write(std::uint32_t linear, const void* src, std::size_t n) {
    auto* s = static_cast<const std::uint8_t*>(src);
    while (n > 0) {
        linear &= ADDRESS_MASK;
        std::size_t run = MEMORY_SIZE - linear;
        if (run > n) run = n;
        std::memcpy(bytes_ + linear, s, run);
        s += run;
        linear += static_cast<std::uint32_t>(run);
        n -= run;
    }
}

void Memory::fill(std::uint32_t linear, std::uint8_t v, std::size_t n) {
    while (n > 0) {
        linear &= ADDRESS_MASK;
        std::size_t run = MEMORY_SIZE - linear;
        if (run > n) run = n;
        std::memset(bytes_ + linear, v, run);
        linear += static_cast<std::uint32_t>(run);
        n -= run;
    }
}

void Memory::move(std::uint32_t to, std::uint32_t from, std::size_t n) {
    to &= ADDRESS_MASK;
    from &= ADDRESS_MASK;
    if (to + n <= MEMORY_SIZE && from + n <= MEMORY_SIZE) {
        std::memmove(bytes_ + to, bytes_ + from, n);
        return;
    }
    // rare wrapping move: go through a copy so overlap cannot corrupt it
    std::uint8_t* tmp = new std::uint8_t[n];
    // The whole source is read before the first byte is written.
    read(from, tmp, n);
    write(to, tmp, n);
    delete[] tmp;
}

std::uint8_t* Memory::span(std::uint32_t linear, std::size_t n) {
    linear &= ADDRESS_MASK;
    // A host pointer cannot wrap, so such a range throws; one ending exactly at 1 MiB is accepted.
    if (linear + n > MEMORY_SIZE) throw std::out_of_range("memory span wraps at 1 MiB");
    return bytes_ + linear;
}

const std::uint8_t* Memory::span(std::uint32_t linear, std::size_t n) const {
    linear &= ADDRESS_MASK;
    if (linear + n > MEMORY_SIZE) throw std::out_of_range("memory span wraps at 1 MiB");
    return bytes_ + linear;
}

} // namespace platform::pc
