/*
 * Stands in for screen, keyboard, clock and speaker without a terminal, driving the program from a
 * script. When the program waits for a key, the next step runs; steps push key words into the BIOS
 * buffer or hold them back as type-ahead. The remaining functions read characters, colours and the
 * cursor from the emulated video memory, so a script can check what is shown.
 */
#include "platform/display/headless.h"

#include "platform/pc/bios.h"
#include "platform/pc/cp437.h"
#include "platform/pc/keys.h"
#include "platform/pc/layout.h"
#include "platform/pc/memory.h"

namespace platform::display::headless {

Headless& instance() {
    // Never deleted, so it can still be used while the program's exit code runs.
    static Headless* h = new Headless();
    return *h;
}

void Headless::reset() {
    started_ = false;
    steps_.clear();
    next_ = 0;
    clock_ = makeDate(1992, 9, 30, 9, 5);
    tones_ = 0;
    delayed_ = 0;
    waits_ = 0;
    haveState_ = false;
    ahead_.clear();
}

void Headless::script(std::vector<Step> steps) {
    steps_ = std::move(steps);
    next_ = 0;
}

void Headless::setClock(DateTime t) {
    clock_ = t;
}

void Headless::runStep() {
    started_ = true;
    ++waits_;
    // A wait with no step left could never end, so it is broken off with the screen as it stands.
    if (next_ >= steps_.size()) throw ScriptEnded(screenDump());
    // the step may add steps of its own, so take it out first
    Step s = steps_[next_++];
    s();
}

namespace {
// What the program shows: the four video pages, the displayed page and the cursor.
std::uint64_t videoState() {
    // Folds every byte into one number, order included, so that two polls can be compared without
    // keeping a copy of the pages.
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::uint8_t b) { h = (h ^ b) * 1099511628211ull; };
    std::uint32_t base = static_cast<std::uint32_t>(bios::videoSegment()) * 16;
    const std::uint8_t* v = pc::mem().span(base, 4 * pc::PAGE_STRIDE);
    for (std::uint32_t i = 0; i < 4 * pc::PAGE_STRIDE; ++i) mix(v[i]);
    for (std::uint32_t i = pc::BDA_CURSOR_POS; i < pc::BDA_ACTIVE_PAGE + 1; ++i)
        mix(pc::mem().byte(i));
    return h;
}
} // namespace

// True means keys were held, even if a full buffer took none of them; the callers then run no
// step.
bool Headless::feedHeld() {
    if (ahead_.empty()) return false;
    while (!ahead_.empty() && !bios::kbdFull()) {
        key(ahead_.front());
        ahead_.pop_front();
    }
    return true;
}

void Headless::discardTypeAhead(bool (*keep)(std::uint16_t word)) {
    std::erase_if(ahead_, [keep](std::uint16_t w) { return !keep(w); });
    feedHeld();
}

void Headless::idle(int emptyPolls) {
    if (feedHeld()) return;
    // A status check polls once and then draws; a wait polls again and again
    // with nothing changing on the screen in between. Only a wait runs a step.
    std::uint64_t state = videoState();
    // The first poll only records the state; a later one with at least two empty polls and an
    // unchanged screen runs a step. Clearing haveState_ then forces a new recording before the
    // next step.
    bool waiting = emptyPolls >= 2 && haveState_ && state == lastState_;
    lastState_ = state;
    haveState_ = true;
    if (!waiting) return;
    haveState_ = false; // let the program react to the step before the next one
    runStep();
}

void Headless::waitKey() {
    if (!feedHeld()) runStep();
}

// Does not sleep: the time is only added up, so scripts run at full speed.
void Headless::delay(unsigned ms) {
    started_ = true;
    delayed_ += ms;
}

void Headless::tone(unsigned) {
    started_ = true;
    ++tones_;
}

void press(std::string_view name) {
    auto w = keys::word(name);
    if (!w) throw std::invalid_argument("unknown key name: " + std::string(name));
    key(*w);
}

// The key stays out of the BIOS buffer until the program next polls or waits.
void typeAhead(std::string_view name) {
    auto w = keys::word(name);
    if (!w) throw std::invalid_argument("unknown key name: " + std::string(name));
    instance().holdKey(*w);
}

void type(std::string_view text) {
    for (unsigned char c : text) key(keys::charWord(c));
}

void key(std::uint16_t w) {
    // Insert also flips its state bit in the shift flags. toggleInsert pushes the word itself, as
    // calling key again would recurse without end.
    if (w == 0x5200) {
        toggleInsert();
        return;
    }
    bios::kbdPush(w);
}

void setShift(std::uint8_t flags) {
    bios::setShiftFlags(flags);
}

void toggleInsert() {
    bios::setShiftFlags(static_cast<std::uint8_t>(bios::kbdShiftFlags() ^ 0x80));
    bios::kbdPush(0x5200);
}

namespace {
std::uint32_t cellAddr(int row, int col, int page) {
    if (page < 0) page = bios::displayPage();
    // Rows and columns count from 1, with 80 cells of two bytes to a row: row 2, column 3 is at
    // offset 160 + 4 = 164. The character comes first, its attribute next.
    return static_cast<std::uint32_t>(bios::videoSegment()) * 16 +
           static_cast<std::uint32_t>(page) * pc::PAGE_STRIDE +
           static_cast<std::uint32_t>((row - 1) * 160 + (col - 1) * 2);
}
} // namespace

std::uint8_t charAt(int row, int col, int page) {
    return pc::mem().byte(cellAddr(row, col, page));
}
std::uint8_t attrAt(int row, int col, int page) {
    return pc::mem().byte(cellAddr(row, col, page) + 1);
}

std::string text(int row, int col, int len, int page) {
    std::string cp;
    for (int i = 0; i < len; ++i) cp += static_cast<char>(charAt(row, col + i, page));
    // The length counts screen cells; the UTF-8 result can have more bytes.
    return cp437::toUtf8(cp);
}

std::string rowText(int row, int page) {
    return text(row, 1, 80, page);
}

std::string screenDump(int page) {
    std::string out;
    for (int r = 1; r <= 25; ++r) {
        out += rowText(r, page);
        out += '\n';
    }
    return out;
}

std::vector<std::uint8_t> pageBytes(int page) {
    std::vector<std::uint8_t> v(pc::PAGE_BYTES);
    pc::mem().read(static_cast<std::uint32_t>(bios::videoSegment()) * 16 +
                       static_cast<std::uint32_t>(page) * pc::PAGE_STRIDE,
                   v.data(), v.size());
    return v;
}

bool screenContains(std::string_view utf8, int page) {
    // Rows are joined with newlines, so a text that runs over a row's end is not found.
    return screenDump(page).find(utf8) != std::string::npos;
}

int cursorRow() {
    int r, c;
    std::uint16_t shape;
    bios::getCursorPos(bios::displayPage(), r, c, shape);
    // The BIOS counts rows from 0, these functions from 1.
    return r + 1;
}

int cursorCol() {
    int r, c;
    std::uint16_t shape;
    bios::getCursorPos(bios::displayPage(), r, c, shape);
    return c + 1;
}

bool cursorVisible() {
    return !bios::cursorHidden();
}

DateTime makeDate(int y, int m, int d, int hh, int mm, int ss) {
    DateTime t;
    t.year = y;
    t.month = m;
    t.day = d;
    t.hour = hh;
    t.minute = mm;
    t.second = ss;
    // Sakamoto's day of week, 0 = Sunday
    static const int k[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the year before, which puts the leap day at the year's end.
    // For 30 September 1992: 1992 + 498 - 19 + 4 + 4 + 30 = 2509, which leaves 3, a Wednesday.
    int yy = m < 3 ? y - 1 : y;
    t.dayOfWeek = (yy + yy / 4 - yy / 100 + yy / 400 + k[m - 1] + d) % 7;
    return t;
}

} // namespace platform::display::headless
