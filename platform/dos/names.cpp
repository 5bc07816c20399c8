/*
 * Converts names between host and DOS form, compares them with search patterns, and gives host
 * files short names. A typed component goes through canonical, whose result toFcb spreads over 11
 * fixed columns for matches to compare. Host names go through assignNames, which asks legalName
 * for a plain name and builds a numbered alias where none can be had. DOS text holds one code page
 * 437 byte per character, so lengths and cuts count characters. Nothing is remembered between
 * calls; earlier aliases come in as arguments.
 */
#include "platform/dos/names.h"

#include "platform/pc/cp437.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace platform::dos::names {

std::uint8_t upcase(std::uint8_t c) {
    return cp437::upcase(c);
}

std::string upcase(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = static_cast<char>(upcase(static_cast<std::uint8_t>(c)));
    return r;
}

bool isNameChar(std::uint8_t c) {
    if (c < 0x21 || c == 0x7F) return false;
    switch (c) {
    case '"':
    case '*':
    case '+':
    case ',':
    case '.':
    case '/':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '[':
    case '\\':
    case ']':
    case '|': return false;
    default: return true;
    }
}

bool hasWildcards(std::string_view s) {
    return s.find_first_of("*?") != std::string_view::npos;
}

namespace {
bool fieldOk(std::string_view f, bool allowWild) {
    for (char ch : f) {
        auto c = static_cast<std::uint8_t>(ch);
        if (isNameChar(c)) continue;
        if (allowWild && (c == '*' || c == '?')) continue;
        return false;
    }
    return true;
}
} // namespace

bool canonical(std::string_view comp, std::string& out, bool allowWild) {
    if (comp == "." || comp == "..") {
        out = std::string(comp);
        return true;
    }
    std::size_t dot = comp.find('.');
    std::string_view name = comp.substr(0, dot);
    std::string_view ext =
        dot == std::string_view::npos ? std::string_view() : comp.substr(dot + 1);
    if (name.empty() || ext.find('.') != std::string_view::npos) return false;
    // The parts are checked before they are cut, so a bad character past the eighth still refuses
    // the name. out is written only after this, so a failure leaves it unchanged.
    if (!fieldOk(name, allowWild) || !fieldOk(ext, allowWild)) return false;
    out = upcase(name.substr(0, 8));
    if (!ext.empty()) {
        out += '.';
        out += upcase(ext.substr(0, 3));
    }
    return true;
}

Fcb toFcb(std::string_view n) {
    Fcb f;
    f.fill(' ');
    if (n == "." || n == "..") {
        for (std::size_t i = 0; i < n.size(); ++i) f[i] = '.';
        return f;
    }
    std::size_t dot = n.find('.');
    auto put = [&](std::string_view part, std::size_t at, std::size_t width) {
        for (std::size_t i = 0; i < part.size() && i < width; ++i) {
            if (part[i] == '*') {
                for (std::size_t j = i; j < width; ++j) f[at + j] = '?';
                return;
            }
            f[at + i] = part[i];
        }
    };
    put(n.substr(0, dot), 0, 8);
    if (dot != std::string_view::npos) put(n.substr(dot + 1), 8, 3);
    return f;
}

bool matches(const Fcb& p, const Fcb& n) {
    // Both sides are put in capitals here, as toFcb copies letters unchanged. Since '?' also takes
    // a padding blank, "A?.TXT" finds "A.TXT".
    for (std::size_t i = 0; i < p.size(); ++i)
        if (p[i] != '?' &&
            upcase(static_cast<std::uint8_t>(p[i])) != upcase(static_cast<std::uint8_t>(n[i])))
            return false;
    return true;
}

namespace {

// Each character as it may stand in an alias: itself in capitals, or '_'.
std::string aliasChars(std::string_view host) {
    std::string r;
    std::size_t i = 0;
    while (i < host.size()) {
        char32_t u;
        // Bad UTF-8 ends the text, and what came before is kept. The decoder must move i on, since
        // nothing else in the loop does.
        if (!cp437::decodeUtf8(host, i, u)) break;
        // Stays empty for a character without a code page byte, and for a non-ASCII one that maps
        // below 80h; both become '_'.
        std::optional<std::uint8_t> c;
        if (u < 0x80)
            c = static_cast<std::uint8_t>(u);
        else if (auto m = cp437::fromUnicode(u); m && *m >= 0x80)
            c = m;
        r += c && isNameChar(*c) ? static_cast<char>(upcase(*c)) : '_';
    }
    return r;
}

std::string digits(unsigned n) {
    return std::to_string(n);
}
} // namespace

std::string legalName(std::string_view host) {
    auto cp = cp437::textFromUtf8(host);
    // The dots must be caught before canonical runs: it would turn "FOO." into "FOO" and accept
    // "." and ".." as they are.
    if (!cp || cp->empty() || cp->front() == '.' || cp->back() == '.') return {};
    std::size_t dot = cp->find('.');
    std::size_t nameLen = dot == std::string::npos ? cp->size() : dot;
    std::size_t extLen = dot == std::string::npos ? 0 : cp->size() - dot - 1;
    // canonical cuts long parts and still succeeds, so the lengths are tested first. A second dot,
    // as in "a.b.c", is left for canonical to refuse.
    if (nameLen > 8 || extLen > 3) return {};
    std::string out;
    if (!canonical(*cp, out)) return {};
    return out;
}

bool isUpperCaseForm(std::string_view host, std::string_view canon) {
    auto cp = cp437::textFromUtf8(host);
    return cp && *cp == canon;
}

std::vector<std::string> assignNames(const std::vector<std::string>& hosts,
                                     const std::vector<std::string>& previous,
                                     const std::vector<std::string>& reserved) {
    const std::size_t n = hosts.size();
    std::vector<std::string> out(n);
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return hosts[a] < hosts[b]; });

    // legal names: one winner per canonical form
    std::unordered_map<std::string, std::size_t> winner;
    winner.reserve(n);
    std::vector<std::string> legal(n);
    for (std::size_t i : order) {
        legal[i] = legalName(hosts[i]);
        if (legal[i].empty()) continue;
        auto [it, fresh] = winner.emplace(legal[i], i);
        if (!fresh && !isUpperCaseForm(hosts[it->second], legal[i]) &&
            isUpperCaseForm(hosts[i], legal[i]))
            it->second = i;
    }
    std::unordered_set<std::string> used;
    used.reserve(n * 2);
    for (auto& [name, i] : winner) {
        out[i] = name;
        used.insert(name);
    }

    // an alias once given keeps naming the same host entry for the whole run,
    // and one that named an entry since gone is never handed to another
    for (std::size_t i = 0; i < previous.size() && i < n; ++i) {
        const std::string& p = previous[i];
        if (out[i].empty() && p.find('~') != std::string::npos && !used.count(p)) {
            out[i] = p;
            used.insert(p);
        }
    }
    // Added after the old aliases, so an entry keeps its alias even when that alias is also
    // reserved.
    for (const auto& r : reserved) used.insert(r);

    std::unordered_map<std::string, unsigned> next;
    for (std::size_t i : order) {
        if (!out[i].empty()) continue;
        std::string_view h = hosts[i];
        while (!h.empty() && h.front() == '.') h.remove_prefix(1);
        // The last dot splits, and aliasChars turns earlier ones into '_': "a.b.txt" gives base
        // "A_B" and extension "TXT".
        std::size_t dot = h.rfind('.');
        std::string base = aliasChars(h.substr(0, dot));
        std::string ext =
            dot == std::string_view::npos ? std::string() : aliasChars(h.substr(dot + 1));
        if (base.empty()) base.push_back('_');
        if (ext.size() > 3) ext.resize(3);
        std::string key = base.substr(0, 6);
        key += '.';
        key += ext;
        // Names with the same key share a counter, which goes on from the last number given. A new
        // key starts at 0, hence the step to 1.
        unsigned& k = next[key];
        if (k == 0) k = 1;
        for (;; ++k) {
            std::string tail(1, '~');
            tail += digits(k);
            // The tail takes its room from the base to stay within 8: "LONG_FILE_NAME" gives
            // "LONG_F~1" and, at 10, "LONG_~10". Different keys can then produce the same name, so
            // used has the last word.
            std::string cand = base.substr(0, 8 - tail.size()) + tail;
            if (!ext.empty()) {
                cand += '.';
                cand += ext;
            }
            if (used.insert(cand).second) {
                out[i] = cand;
                ++k;
                break;
            }
        }
    }
    return out;
}

std::string hostNameFor(std::string_view canon) {
    return cp437::toUtf8(canon);
}

} // namespace platform::dos::names
