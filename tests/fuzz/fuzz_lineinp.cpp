// Arbitrary key sequences through the line editor, on its own and in its box
// form, in a field that scrolls and in one that does not: it must never crash,
// never cut a scrolling field's text to the field and always cut a fixed
// field's, never write outside its field, and leave the screen as it was once
// its box is gone.
//
// Input: field length, column, box flag, text length, the text to edit, then
// one byte per key (printable characters, or editing keys from the table).
#include "dirvideo/dirvideo.h"
#include "lineinp/lineinp.h"
#include "platform/display/headless.h"
#include "platform/pstring.h"
#include "sysio/sysio.h"
#include "tests/support/harness.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace hl = platform::display::headless;
using platform::String;

void check(bool ok) {
    if (!ok) std::abort();
}

constexpr const char* EDITKEYS[] = {"Left",       "Right",          "Home", "End",
                                    "Del",        "Backspace",      "Ins",  "Ctrl+Left",
                                    "Ctrl+Right", "Ctrl+Backspace", "Tab",  "Shift+Tab",
                                    "Ctrl+Home",  "Ctrl+End",       "F1",   "Alt+M",
                                    "Up",         "Down",           "PgUp", "PgDn",
                                    "Ctrl+PgUp",  "Ctrl+PgDn",      "F10",  "Esc"};
constexpr std::size_t NEDIT = sizeof(EDITKEYS) / sizeof(EDITKEYS[0]);
constexpr std::uint16_t ROW = 12;

std::vector<std::string> rows() {
    std::vector<std::string> r;
    for (int i = 1; i <= 25; ++i) r.push_back(hl::rowText(i));
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    static const bool booted = [] {
        tx::test::boot();
        hl::instance().start();
        DIRVIDEO::INIT();
        SYSIO::INIT();
        LINEINP::INIT();
        return true;
    }();
    (void)booted;

    const bool box = data[2] & 1;
    const std::uint16_t maxLen = data[2] & 2 ? 255 : 0;
    // the box form centres a field of up to 45 characters with its prompt
    const std::uint16_t len = 1 + data[0] % (box ? 45 : 70);
    const std::uint16_t col = box ? 1 : 1 + data[1] % (80 - len - 1);
    std::size_t k = 4;
    String text;
    for (std::size_t n = data[3]; n > 0 && k < size; --n, ++k)
        text = text + static_cast<char>(data[k] < 32 ? data[k] + 32 : data[k]);

    std::vector<hl::Step> steps;
    for (; k < size && steps.size() < 200; ++k) {
        std::uint8_t b = data[k];
        if (b >= 256 - NEDIT)
            steps.push_back([b] { hl::press(EDITKEYS[b - (256 - NEDIT)]); });
        else if (b >= 32)
            steps.push_back([b] { hl::key(b); });
        else if (b < NEDIT / 2)
            steps.push_back([b] { hl::press(EDITKEYS[b]); });
    }
    const bool untouched = steps.empty();
    // whatever came before, Enter ends the edit (twice: a help page may be open)
    steps.push_back([] { hl::press("Enter"); });
    steps.push_back([] { hl::press("Enter"); });
    steps.push_back([] { hl::press("Enter"); });

    const auto before = rows();
    String edited = text;
    bool f10 = false;
    hl::instance().script(std::move(steps));
    auto r = tx::test::run([&] {
        if (box)
            LINEINP::CALLLINEWITHBOX(13, 1, String("Fuzz: "), edited, len, 0, false, maxLen);
        else
            LINEINP::GETLINE(ROW, col, edited, f10, len, 0, false, maxLen);
    });
    check(!r.halted && !r.scriptEnded);
    check(edited.length() <= (maxLen ? 255 : len));
    if (untouched) {
        String whole = text;
        if (!maxLen && whole.length() > len) whole.setLength(len);
        while (!whole.empty() && whole.ch(whole.length()) == ' ')
            whole.setLength(whole.length() - 1);
        check(edited == whole);
    }
    const auto after = rows();
    // rows 1 and 25 hold the status frame, which the key wait keeps current
    for (int i = 1; i < 24; ++i)
        if (box || i + 1 != ROW) {
            if (after[i] != before[i])
                std::fprintf(stderr, "row %d\n%s\n%s\n", i + 1, before[i].c_str(),
                             after[i].c_str());
            check(after[i] == before[i]);
        }
    return 0;
}
