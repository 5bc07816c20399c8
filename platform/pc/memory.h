// The PC's 1 MiB address space. Everything whose far address the program uses or
// hands on lives here; records are copied in and out, never held by raw pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace platform::pc {

constexpr std::uint32_t MEMORY_SIZE = 1u << 20;
constexpr std::uint32_t ADDRESS_MASK = MEMORY_SIZE - 1;

// A far reference as the DOS compiler stores it: offset word, then segment word.
struct FarPtr {
    std::uint16_t ofs = 0;
    std::uint16_t seg = 0;

    constexpr FarPtr() = default;
    constexpr FarPtr(std::uint16_t s, std::uint16_t o) : ofs(o), seg(s) {}

    constexpr std::uint32_t linear() const {
        return (static_cast<std::uint32_t>(seg) * 16u + ofs) & ADDRESS_MASK;
    }
    constexpr bool isNil() const { return seg == 0 && ofs == 0; }
    // segment as large as possible, offset 0..15
    constexpr FarPtr normalized() const {
        std::uint32_t l = static_cast<std::uint32_t>(seg) * 16u + ofs;
        return FarPtr(static_cast<std::uint16_t>(l >> 4), static_cast<std::uint16_t>(l & 15));
    }
    static constexpr FarPtr fromLinear(std::uint32_t l) {
        l &= ADDRESS_MASK;
        return FarPtr(static_cast<std::uint16_t>(l >> 4), static_cast<std::uint16_t>(l & 15));
    }
    constexpr FarPtr plus(std::uint32_t n) const { return fromLinear(linear() + n); }
    friend constexpr bool operator==(FarPtr a, FarPtr b) {
        return a.ofs == b.ofs && a.seg == b.seg;
    }
};
static_assert(sizeof(FarPtr) == 4);

constexpr FarPtr NIL{};

class Memory {
  public:
    std::uint8_t byte(std::uint32_t linear) const { return bytes_[linear & ADDRESS_MASK]; }
    void setByte(std::uint32_t linear, std::uint8_t v) { bytes_[linear & ADDRESS_MASK] = v; }
    std::uint8_t byte(FarPtr p) const { return byte(p.linear()); }
    void setByte(FarPtr p, std::uint8_t v) { setByte(p.linear(), v); }

    std::uint16_t word(std::uint32_t linear) const {
        return static_cast<std::uint16_t>(byte(linear) | (byte(linear + 1) << 8));
    }
    void setWord(std::uint32_t linear, std::uint16_t v) {
        setByte(linear, static_cast<std::uint8_t>(v));
        setByte(linear + 1, static_cast<std::uint8_t>(v >> 8));
    }
    std::uint16_t word(FarPtr p) const { return word(p.linear()); }
    void setWord(FarPtr p, std::uint16_t v) { setWord(p.linear(), v); }

    // Block copies wrap at 1 MiB like every other address the program forms.
    void read(std::uint32_t linear, void* dst, std::size_t n) const;
    void write(std::uint32_t linear, const void* src, std::size_t n);
    void fill(std::uint32_t linear, std::uint8_t v, std::size_t n);
    void move(std::uint32_t to, std::uint32_t from, std::size_t n);
    void read(FarPtr p, void* dst, std::size_t n) const { read(p.linear(), dst, n); }
    void write(FarPtr p, const void* src, std::size_t n) { write(p.linear(), src, n); }
    void fill(FarPtr p, std::uint8_t v, std::size_t n) { fill(p.linear(), v, n); }

    template <class T> T get(FarPtr p) const {
        static_assert(std::is_trivially_copyable_v<T>);
        T v;
        read(p, &v, sizeof v);
        return v;
    }
    template <class T> void put(FarPtr p, const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        write(p, &v, sizeof v);
    }

    // A host view of a range that does not wrap; valid until the next call that
    // could reallocate nothing (the array is fixed), but never keep it across calls.
    std::uint8_t* span(std::uint32_t linear, std::size_t n);
    const std::uint8_t* span(std::uint32_t linear, std::size_t n) const;

    void clear() { std::memset(bytes_, 0, sizeof bytes_); }

  private:
    std::uint8_t bytes_[MEMORY_SIZE] = {};
};

// Inline: every cell the screen code touches goes through it.
inline Memory& mem() {
    static Memory* m = new Memory();
    return *m;
}

// A typed reference to a record in the emulated memory.
template <class T> struct Ref {
    FarPtr at;
    T get() const { return mem().get<T>(at); }
    void set(const T& v) const { mem().put<T>(at, v); }
    explicit operator bool() const { return !at.isNil(); }
};

} // namespace platform::pc
