// Length-prefixed strings with a fixed capacity, as the DOS compiler kept them.
// Every assignment cuts at the capacity. The bytes are code page 437.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace platform {

template <std::size_t N> struct Str {
    static_assert(N >= 1 && N <= 255, "capacity is 1..255");
    std::uint8_t len = 0;
    std::uint8_t data[N] = {};

    static constexpr std::size_t capacity = N;

    Str() = default;
    Str(const char* s) { assign(std::string_view(s)); }
    Str(std::string_view s) { assign(s); }
    Str(const std::string& s) { assign(std::string_view(s)); }
    template <std::size_t M> Str(const Str<M>& o) { assign(o.sv()); }

    Str& operator=(const char* s) { return assign(std::string_view(s)); }
    Str& operator=(std::string_view s) { return assign(s); }
    Str& operator=(const std::string& s) { return assign(std::string_view(s)); }
    template <std::size_t M> Str& operator=(const Str<M>& o) { return assign(o.sv()); }

    Str& assign(std::string_view s) {
        std::size_t n = s.size() < N ? s.size() : N;
        // the source may alias our own bytes
        std::memmove(data, s.data(), n);
        len = static_cast<std::uint8_t>(n);
        return *this;
    }

    std::size_t length() const { return len; }
    bool empty() const { return len == 0; }
    std::string_view sv() const { return {reinterpret_cast<const char*>(data), len}; }
    std::string str() const { return std::string(sv()); }

    // 0-based access
    std::uint8_t operator[](std::size_t i) const { return i < N ? data[i] : 0; }
    // 1-based access, as the algorithms count positions; 0 outside the text
    std::uint8_t ch(std::size_t pos) const { return pos >= 1 && pos <= len ? data[pos - 1] : 0; }
    // 1-based store inside the capacity (the length is not changed)
    void set(std::size_t pos, std::uint8_t c) {
        if (pos >= 1 && pos <= N) data[pos - 1] = c;
    }
    // the length byte alone, as Pascal's s[0] := chr(n); bytes past the old length stay
    void setLength(std::size_t n) { len = static_cast<std::uint8_t>(n < N ? n : N); }

    Str& operator+=(std::string_view s) {
        std::size_t room = N - len;
        std::size_t n = s.size() < room ? s.size() : room;
        std::memmove(data + len, s.data(), n);
        len = static_cast<std::uint8_t>(len + n);
        return *this;
    }
    Str& operator+=(const char* s) { return *this += std::string_view(s); }
    template <std::size_t M> Str& operator+=(const Str<M>& o) { return *this += o.sv(); }
    Str& operator+=(char c) { return push(static_cast<std::uint8_t>(c)); }
    Str& push(std::uint8_t c) {
        if (len < N) data[len++] = c;
        return *this;
    }
};

using String = Str<255>;

template <std::size_t N, std::size_t M> bool operator==(const Str<N>& a, const Str<M>& b) {
    return a.sv() == b.sv();
}
template <std::size_t N> bool operator==(const Str<N>& a, std::string_view b) {
    return a.sv() == b;
}
template <std::size_t N> bool operator==(const Str<N>& a, const char* b) {
    return a.sv() == std::string_view(b);
}

// Concatenation gives a 255-character string, cut like every other assignment.
template <std::size_t N> String operator+(const Str<N>& a, std::string_view b) {
    String r(a);
    r += b;
    return r;
}
template <std::size_t N> String operator+(const Str<N>& a, const char* b) {
    return a + std::string_view(b);
}
template <std::size_t N, std::size_t M> String operator+(const Str<N>& a, const Str<M>& b) {
    return a + b.sv();
}
template <std::size_t N> String operator+(const Str<N>& a, char c) {
    String r(a);
    r += c;
    return r;
}
template <std::size_t N> String operator+(std::string_view a, const Str<N>& b) {
    String r(a);
    r += b;
    return r;
}
template <std::size_t N> String operator+(const char* a, const Str<N>& b) {
    return std::string_view(a) + b;
}

// Pascal's Pos: 1-based position of the first occurrence, 0 when absent.
inline std::size_t pos(std::string_view needle, std::string_view hay) {
    if (needle.empty()) return 0;
    std::size_t p = hay.find(needle);
    return p == std::string_view::npos ? 0 : p + 1;
}
template <std::size_t N> std::size_t pos(std::string_view needle, const Str<N>& hay) {
    return pos(needle, hay.sv());
}
template <std::size_t N> std::size_t pos(char c, const Str<N>& hay) {
    return pos(std::string_view(&c, 1), hay.sv());
}

// Pascal's Copy: count characters from the 1-based index, clipped to the text.
template <std::size_t N> String copy(const Str<N>& s, std::size_t index, std::size_t count) {
    if (index < 1) index = 1;
    if (index > s.length()) return String();
    std::size_t avail = s.length() - index + 1;
    return String(s.sv().substr(index - 1, count < avail ? count : avail));
}

// Pascal's Delete.
template <std::size_t N> void del(Str<N>& s, std::size_t index, std::size_t count) {
    if (index < 1 || index > s.length() || count == 0) return;
    std::size_t avail = s.length() - index + 1;
    if (count > avail) count = avail;
    std::memmove(s.data + index - 1, s.data + index - 1 + count, s.length() - (index - 1) - count);
    s.len = static_cast<std::uint8_t>(s.len - count);
}

// Pascal's Insert: the text is cut at the capacity afterwards.
template <std::size_t N> void insert(std::string_view src, Str<N>& s, std::size_t index) {
    if (index < 1) index = 1;
    if (index > s.length() + 1) index = s.length() + 1;
    std::string t(s.sv());
    t.insert(index - 1, src);
    s = t;
}

inline std::uint8_t upcase(std::uint8_t c) {
    return c >= 'a' && c <= 'z' ? c - 32 : c;
}

template <std::size_t N> Str<N> upper(Str<N> s) {
    for (std::size_t i = 0; i < s.len; ++i) s.data[i] = upcase(s.data[i]);
    return s;
}

// Pascal's set of char.
struct CharSet {
    std::uint8_t bits[32] = {};
    bool has(std::uint8_t c) const { return bits[c >> 3] & (1u << (c & 7)); }
    void add(std::uint8_t c) { bits[c >> 3] |= static_cast<std::uint8_t>(1u << (c & 7)); }
    void remove(std::uint8_t c) { bits[c >> 3] &= static_cast<std::uint8_t>(~(1u << (c & 7))); }
    void clear() { std::memset(bits, 0, sizeof bits); }
    void fill() { std::memset(bits, 0xFF, sizeof bits); }
    bool empty() const {
        for (auto b : bits)
            if (b) return false;
        return true;
    }
};

} // namespace platform
