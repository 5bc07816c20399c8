/*
 * Drives the line editor with scripted keys and checks what it returns, what it leaves on the
 * screen and which flags it sets. A script is a list of steps; the editor runs until it waits for
 * a key, the next step then looks at the screen and presses keys, and the script must end with a
 * key that ends the edit. Results come back through the reference arguments and through globals
 * such as FULLLINEENTERED, SPASSWORD and the key flags. Those globals and the insert state outlive
 * a single edit, so several tests call SetUp again between cases.
 */
#include "lineinp/lineinp.h"

#include "dirvideo/dirvideo.h"
#include "platform/pc/bios.h"
#include "platform/pc/keys.h"
#include "sysio/sysio.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::String;
namespace hl = platform::display::headless;
namespace LI = LINEINP;

namespace {

constexpr std::uint16_t ROW = 10;
constexpr std::uint16_t COL = 5;

// A step that presses the named keys, one after the other.
hl::Step keys(std::vector<std::string> names) {
    // The names are captured by copy because the step runs later, when the vector passed in is
    // already gone.
    return [names] {
        for (const auto& n : names) hl::press(n);
    };
}

// What one edit leaves behind: the text and F10 flag as GETLINE changed them, and the result of
// the script run.
struct Edit {
    String text;
    bool f10 = false;
    tx::test::RunResult run;
};

class LineInput : public ::testing::Test {
  protected:
    // The machine and display come first, then the units, with LINEINP last. The changes flag has
    // to be cleared by hand because edits set it and never clear it. Tests also call this directly
    // to get a fresh state, including insert mode off, between two edits.
    void SetUp() override {
        tx::test::boot();
        hl::instance().start();
        DIRVIDEO::INIT();
        SYSIO::INIT();
        LI::INIT();
        LI::FSCREENLINECHANGESMADE = false;
        LI::FULLLINEENTERED = String();
        LI::SPASSWORD = String();
    }

    // Sets the insert bit in the keyboard shift state. The state stays on for later edits in the
    // same test until Ins flips it or SetUp boots again.
    void insertOn() { hl::setShift(SYSIO::FINSSTATEBITFLAG); }

    // maxLen above len: a field that scrolls over a text of up to maxLen
    Edit edit(std::string_view text, std::uint16_t len, std::uint16_t addend,
              std::vector<hl::Step> steps, bool password = false, std::uint16_t maxLen = 0) {
        // The text goes in and comes out through e.text. Checks made after this returns see the
        // screen as the finished edit left it; anything about the running edit, such as a visible
        // cursor, has to be captured inside a step.
        Edit e;
        e.text = text;
        e.f10 = true; // GETLINE must clear it
        e.run = tx::test::runScript(std::move(steps), [&] {
            LI::GETLINE(ROW, COL, e.text, e.f10, len, addend, password, maxLen);
        });
        return e;
    }

    // the field's cells as text
    static std::string field(int len) { return hl::text(ROW, COL, len, 0); }
    // the field's cells as code page 437 bytes
    static std::string cells(int len) {
        std::string s;
        for (int k = 0; k < len; ++k) s += static_cast<char>(hl::charAt(ROW, COL + k));
        return s;
    }
    // the cursor as a 1-based position in the field
    static int cursorPos() { return hl::cursorCol() - COL + 1; }
};

TEST_F(LineInput, TypingAppendsAndEnterReturnsTheText) {
    auto e = edit("", 10, 0, {keys({"a", "b", "c", "Enter"})});
    EXPECT_EQ(e.text, "abc");
    EXPECT_FALSE(e.f10);
    EXPECT_EQ(LI::FULLLINEENTERED, "abc");
    EXPECT_EQ(field(10), "abc       ");
    // The response colour stays on the field after the edit has ended; only the cursor is switched
    // off.
    EXPECT_EQ(hl::attrAt(ROW, COL), LI::LINEINPCOLOR.RESPONSECOLOR);
    EXPECT_TRUE(LI::FSCREENLINECHANGESMADE);
    EXPECT_FALSE(hl::cursorVisible());
}

TEST_F(LineInput, TheCursorIsOnWhileEditingAndStartsAfterCharAddend) {
    bool visible = false;
    int pos = 0;
    // An addend of 3 puts the cursor on position 4, just behind the third character. Both values
    // are read inside the step, since the cursor is hidden again once GETLINE returns.
    edit("abcdef", 10, 3, {[&] {
             visible = hl::cursorVisible();
             pos = cursorPos();
             hl::press("Enter");
         }});
    EXPECT_TRUE(visible);
    EXPECT_EQ(pos, 4);
    EXPECT_FALSE(hl::cursorVisible());
}

TEST_F(LineInput, EscReturnsTheIncomingTextAndBlanksWhatWasTyped) {
    // Six characters are typed from position 3 on, filling positions 3 to 8. Esc has to blank all
    // of them again, and the returned text loses its trailing blanks.
    auto e = edit("ab   ", 10, 2, {keys({"c", "d", "e", "f", "g", "h", "Esc"})});
    EXPECT_EQ(e.text, "ab");
    EXPECT_TRUE(LI::FESCAPEFLAG);
    EXPECT_TRUE(LI::FESCAPEEXIT);
    EXPECT_EQ(field(10), "ab        ");
}

TEST_F(LineInput, EachEndingKeySetsItsOwnFlag) {
    struct Case {
        const char* key;
        bool* flag;
    };
    // The table's F10 entry points at this local, which is refilled from e.f10 after each edit,
    // because GETLINE reports F10 through its argument and not through a global.
    bool f10 = false;
    const std::vector<Case> cases = {
        {"Enter", nullptr},
        {"Tab", nullptr},
        {"Shift+Tab", nullptr},
        {"Up", &LI::FUP},
        {"Down", &LI::FDOWN},
        {"PgUp", &LI::FPGUP},
        {"PgDn", &LI::FPGDN},
        {"Ctrl+PgUp", &LI::FCTRLPGUP},
        {"Ctrl+PgDn", &LI::FCTRLPGDN},
        {"Esc", &LI::FESCAPEFLAG},
        {"F10", &f10},
    };
    // These are the flags GETLINE itself must clear. F10 is left out because it is checked
    // separately.
    bool* all[] = {&LI::FUP,       &LI::FDOWN,     &LI::FPGUP,       &LI::FPGDN,
                   &LI::FCTRLPGUP, &LI::FCTRLPGDN, &LI::FESCAPEFLAG, &LI::FESCAPEEXIT};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        for (bool* f : all) *f = true; // a new edit clears them all
        auto e = edit("x", 5, 0, {keys({c.key})});
        f10 = e.f10;
        EXPECT_EQ(e.text, "x");
        for (bool* f : all) {
            // Esc is the one key that sets two flags, FESCAPEFLAG and FESCAPEEXIT. Enter, Tab and
            // Shift+Tab have a null flag and so expect every flag to be false.
            bool expected = f == c.flag || (c.flag == &LI::FESCAPEFLAG && f == &LI::FESCAPEEXIT);
            EXPECT_EQ(*f, expected);
        }
        EXPECT_EQ(f10, c.flag == &f10);
    }
}

// The prompt form has no F10 argument, so F10TYPED is the only way a caller learns of the key.
TEST_F(LineInput, F10ThroughThePromptFormSetsTheUnitFlag) {
    LI::F10TYPED = false;
    String resp = "abc";
    tx::test::runScript({keys({"F10"})},
                        [&] { LI::CALLLINEWITHPROMPT(ROW, COL, "Name: ", resp, 8, 0, false); });
    EXPECT_TRUE(LI::F10TYPED);
    EXPECT_EQ(resp, "abc");
}

// No steps are given and the wait count must be 0, so a field without cells can never hang on the
// keyboard. The text keeps its trailing blanks, unlike after a real edit, yet the flags are still
// cleared.
TEST_F(LineInput, ZeroLengthReturnsAtOnce) {
    LI::FUP = true;
    auto e = edit("keep  ", 0, 0, {});
    EXPECT_EQ(e.text, "keep  ");
    EXPECT_FALSE(LI::FUP);
    EXPECT_FALSE(e.f10);
    EXPECT_EQ(hl::instance().waits(), 0);
}

TEST_F(LineInput, WordKeysOnHelloWorld) {
    // cursor on the r of "hello world" (position 9)
    auto bs = edit("hello world", 20, 8,
                   {[&] { hl::press("Ctrl+Backspace"); },
                    [&] {
                        // The whole word goes although the cursor stood in its middle: "world" is
                        // cut from position 7 on, and the cursor moves to where it began.
                        // FULLLINEENTERED keeps the blank before it, while the returned text is
                        // trimmed.
                        EXPECT_EQ(cursorPos(), 7);
                        EXPECT_EQ(field(12), "hello       ");
                        hl::press("Enter");
                    }});
    EXPECT_EQ(LI::FULLLINEENTERED, "hello ");
    EXPECT_EQ(bs.text, "hello");

    std::vector<int> at;
    // Notes the cursor position before pressing the next key, so each entry shows the effect of
    // the key before it and the first entry is the starting position.
    auto snap = [&](const char* next) {
        return [&, next] {
            at.push_back(cursorPos());
            hl::press(next);
        };
    };
    edit("hello world", 20, 8,
         {snap("Ctrl+Left"), snap("Ctrl+Left"), snap("Ctrl+Left"), snap("Right"), snap("Right"),
          snap("Right"), snap("Right"), snap("Right"), snap("Ctrl+Right"), snap("Ctrl+Right"),
          snap("Enter")});
    // r, then w, then h, then h again; along to the space; Ctrl+Right to w, then past the end
    EXPECT_EQ(at, (std::vector<int>{9, 7, 1, 1, 2, 3, 4, 5, 6, 7, 12}));
}

TEST_F(LineInput, CtrlRightFromLeadingSpacesGoesToTheFirstWord) {
    int pos = 0;
    // The cursor starts on position 2, among the blanks, and must stop on the a at position 4
    // without running on to the end of the text.
    edit("   abc", 10, 1, {keys({"Ctrl+Right"}), [&] {
                               pos = cursorPos();
                               hl::press("Enter");
                           }});
    EXPECT_EQ(pos, 4);
}

TEST_F(LineInput, CtrlBackspaceAfterTheTextDeletesTheLastWord) {
    // An addend of 7 puts the cursor on position 8, one past the text, where there is no character
    // under it. The word to its left is still deleted, and the blank between the words stays in
    // FULLLINEENTERED.
    auto e = edit("one two", 10, 7, {keys({"Ctrl+Backspace", "Enter"})});
    EXPECT_EQ(e.text, "one");
    EXPECT_EQ(LI::FULLLINEENTERED, "one ");
}

TEST_F(LineInput, OverwriteIsTheDefaultAndInsertFollowsTheInsertLock) {
    auto ovr = edit("abcd", 10, 1, {keys({"x", "Enter"})});
    EXPECT_EQ(ovr.text, "axcd");

    insertOn();
    auto ins = edit("abcd", 10, 1, {keys({"x", "Enter"})});
    EXPECT_EQ(ins.text, "axbcd");

    // the Insert key during the edit switches back to overwrite
    auto flip = edit("abcd", 10, 1, {keys({"x"}), keys({"Ins", "y", "Enter"})});
    EXPECT_EQ(flip.text, "axycd");
}

TEST_F(LineInput, EndGoesPastTheLastNonBlank) {
    int trailing = 0;
    // The trailing blanks of the incoming text do not count: End goes to position 3, right after
    // the b, and not to 6.
    edit("ab   ", 10, 0, {keys({"End"}), [&] {
                              trailing = cursorPos();
                              hl::press("Enter");
                          }});
    EXPECT_EQ(trailing, 3);
}

// A text longer than its field scrolls through it: nothing is cut, every
// character can be reached, and the edge cells show where more text is.
constexpr std::uint16_t PATHFIELD = 45;
// Markers for hidden text, shown in the first and last cell of the field. They are compared as
// code page 437 bytes, so tests that look for them read the field with cells() and not with
// field().
constexpr std::uint8_t MORELEFT = 0x11, MORERIGHT = 0x10;

// Characters that differ from their neighbours, a blank every seventh place
// (none at the end of the lengths tried).
std::string sample(std::size_t n) {
    // Differing neighbours make a window that is off by one visible in a comparison. A blank at
    // the end would be trimmed from the returned text and break the checks, so a new length must
    // not be a multiple of 7.
    const std::string digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string s;
    for (std::size_t p = 1; p <= n; ++p) s += p % 7 == 0 ? ' ' : digits[p % digits.size()];
    return s;
}

// The field showing text from position first on.
std::string view(const std::string& text, int first) {
    // Positions count from 1. With 200 characters and the cursor after the last one, the window
    // starts at 157: it shows 157 to 200 and one blank, with a left marker over its first cell and
    // no right marker, since 157 + 45 - 1 = 201 is past the end.
    std::string v;
    for (int k = 0; k < PATHFIELD; ++k) {
        std::size_t p = static_cast<std::size_t>(first + k);
        v += p <= text.size() ? text[p - 1] : ' ';
    }
    if (first > 1) v[0] = static_cast<char>(MORELEFT);
    if (text.size() > static_cast<std::size_t>(first + PATHFIELD - 1))
        v[PATHFIELD - 1] = static_cast<char>(MORERIGHT);
    return v;
}

// The expectations are functions of the text or of its length n, because one case runs on texts
// shorter than, equal to and longer than the field.
struct ScrollCase {
    const char* name;
    bool insert;
    std::vector<std::string> keys;
    const char* last;                          // the key that ends the edit
    std::string (*result)(const std::string&); // from the text given
    int (*pos)(int n);                         // the cursor in the text before the last key
    int (*cell)(int n);                        // ... and in the field
};

// The keys in before come first: times(2, "Left", {"End"}) gives End, Left, Left.
std::vector<std::string> times(int k, const std::string& key,
                               std::vector<std::string> before = {}) {
    before.insert(before.end(), static_cast<std::size_t>(k), key);
    return before;
}

std::vector<std::string> then(std::vector<std::string> keys, const std::string& key) {
    keys.push_back(key);
    return keys;
}

std::string same(const std::string& t) {
    return t;
}

// The cursor stops on n + 1, so End on 45 characters already scrolls by one. It may not stand on a
// marker: 45 times Left from the end of 200 characters leads to position 156, shown in cell 2
// because cell 1 holds the left marker. Going right to position 45 of 46 characters likewise ends
// in cell 44, as cell 45 held the right marker; with exactly 45 characters nothing is hidden there
// and the cursor may use cell 45.
const ScrollCase kScroll[] = {
    {"EnterKeepsEverything",
     false,
     {},
     "Enter",
     same,
     [](int) { return 1; },
     [](int) { return 1; }},
    {"EndShowsTheTail",
     false,
     {"End"},
     "Enter",
     same,
     [](int n) { return n + 1; },
     [](int n) { return std::min(n + 1, 45); }},
    {"HomeComesBack",
     false,
     {"End", "Home"},
     "Enter",
     same,
     [](int) { return 1; },
     [](int) { return 1; }},
    {"CtrlRightReachesTheEnd", false, times(40, "Ctrl+Right"), "Enter", same,
     [](int n) { return n + 1; }, [](int n) { return std::min(n + 1, 45); }},
    {"CtrlLeftReachesTheStart", false, times(40, "Ctrl+Left", {"End"}), "Enter", same,
     [](int) { return 1; }, [](int) { return 1; }},
    {"LeftScrollsBackACellAtATime", false, times(45, "Left", {"End"}), "Enter", same,
     [](int n) { return std::max(1, n - 44); }, [](int n) { return n - 44 > 1 ? 2 : 1; }},
    {"TypingAtTheEndExtendsTheText",
     false,
     {"End", "X"},
     "Enter",
     [](const std::string& t) { return t + "X"; },
     [](int n) { return n + 2; },
     [](int n) { return std::min(n + 2, 45); }},
    {"InsertInTheLastCell", true, times(44, "Right", {"Home"}), "Enter",
     [](const std::string& t) { return t; }, [](int) { return 45; },
     [](int n) { return n > 45 ? 44 : 45; }},
    {"InsertPushesTheRestOn", true, then(times(44, "Right", {"Home"}), "X"), "Enter",
     [](const std::string& t) { return t.substr(0, 44) + "X" + t.substr(44); },
     [](int) { return 46; }, [](int n) { return n > 45 ? 44 : 45; }},
    {"BackspaceAtTheEnd",
     false,
     {"End", "Backspace"},
     "Enter",
     [](const std::string& t) { return t.substr(0, t.size() - 1); },
     [](int n) { return n; },
     [](int n) { return std::min(n, 45); }},
    {"DelAtTheStart",
     false,
     {"End", "Home", "Del"},
     "Enter",
     [](const std::string& t) { return t.substr(1); },
     [](int) { return 1; },
     [](int) { return 1; }},
    {"EscKeepsTheWholeText",
     false,
     {"End", "X", "Backspace", "Backspace"},
     "Esc",
     same,
     [](int n) { return n; },
     [](int n) { return std::min(n, 45); }},
};

TEST_F(LineInput, ALongTextScrollsThroughItsField) {
    // The lengths sit around the field width of 45: one below, equal, one above, and far beyond
    // it.
    for (int n : {44, 45, 46, 200}) {
        const std::string text = sample(static_cast<std::size_t>(n));
        for (const auto& c : kScroll) {
            SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(n) + " characters");
            // Boots again for each case, so insert mode or flags from the case before cannot leak
            // into this one.
            SetUp();
            if (c.insert) insertOn();
            std::string expect = c.result(text);
            std::string shown;
            int cell = 0;
            // one key a wait: the keyboard buffer holds 15
            std::vector<hl::Step> steps;
            for (const auto& k : c.keys) steps.push_back(keys({k}));
            // The last key gets a step of its own, so that field and cursor are captured after all
            // other keys have been handled but before the edit ends.
            steps.push_back([&] {
                shown = cells(PATHFIELD);
                cell = cursorPos();
                hl::press(c.last);
            });
            auto e = edit(text, PATHFIELD, 0, steps, false, 255);
            // The comparison with std::string compares the characters; two char pointers would
            // compare addresses. After Esc the incoming text is expected, whatever the keys had
            // done to it.
            EXPECT_EQ(e.text, c.last == std::string("Esc") ? text : expect);
            EXPECT_EQ(LI::FULLLINEENTERED, e.text);
            const int pos = c.pos(n);
            EXPECT_EQ(cell, c.cell(n)) << "cursor at " << pos;
            // the field is a window on the text with the cursor inside it
            const std::string& edited = expect;
            // The window starts at text position pos - cell + 1, which is below 1 if pos is
            // smaller than cell, and view() cannot take that. Esc cases are skipped because their
            // result function gives the text after Esc, not the edited text shown before it.
            if (c.last != std::string("Esc") && pos >= cell) {
                EXPECT_EQ(shown, view(edited, pos - cell + 1));
            }
            EXPECT_NE(static_cast<std::uint8_t>(shown[static_cast<std::size_t>(cell - 1)]),
                      MORELEFT);
            EXPECT_NE(static_cast<std::uint8_t>(shown[static_cast<std::size_t>(cell - 1)]),
                      MORERIGHT);
        }
    }
}

TEST_F(LineInput, AFullTextTakesNoMoreCharacters) {
    const std::string text = sample(255);
    insertOn();
    // Neither X at the end nor Y at the start may be inserted: a character pushed in at the start
    // of a full text would cost one at its end.
    auto ins = edit(text, PATHFIELD, 0, {keys({"End", "X", "Home", "Y", "Enter"})}, false, 255);
    EXPECT_EQ(ins.text, text);
    // in overwrite mode too: typing after the 255th character replaces nothing
    auto past = edit(text, PATHFIELD, 0, {keys({"Ins", "End", "X", "X", "Enter"})}, false, 255);
    EXPECT_EQ(past.text, text);
    // while the characters already there can still be overwritten
    SetUp();
    // End and Left lead to position 255, so the first X replaces the last character. The second X
    // arrives at position 256 and is dropped.
    auto ovr = edit(text, PATHFIELD, 0, {keys({"End", "Left", "X", "X", "Enter"})}, false, 255);
    EXPECT_EQ(ovr.text, text.substr(0, 254) + "X");
    // a text typed up to the limit ends there
    SetUp();
    // Starting from 253 characters, X and Y fill positions 254 and 255, and Z and W are ignored.
    auto typed = edit(text.substr(0, 253), PATHFIELD, 0,
                      {keys({"End", "X", "Y", "Z", "W", "Enter"})}, false, 255);
    EXPECT_EQ(typed.text, text.substr(0, 253) + "XY");
}

// Typing past the field's width: only a field whose text may be longer than
// the field scrolls; the others never do, and their last cell is overwritten.
TEST_F(LineInput, TypingPastTheWidth) {
    // Fifty characters overrun the 45 cells by five, and the last one is not a blank, so trimming
    // does not shorten the result.
    const std::string typed50 = sample(50);
    struct Case {
        const char* name;
        std::uint16_t len, maxLen;
        bool insert;
        std::string incoming, typed, cells, result, full;
    };
    // In a fixed field of 4, typing 12345 writes the 5 over the 4 and gives 1235. With insert on,
    // the returned text is still cut to the field, while FULLLINEENTERED also holds what was
    // pushed out behind it. In the scrolling path the cursor is on position 51 in cell 45, so the
    // window starts at 7: a marker, characters 8 to 50 and a blank make 45 cells.
    const Case cases[] = {
        {"destination", 1, 0, false, "A", "az", "z", "z", "z"},
        {"destination, empty", 1, 0, false, "", "az", "z", "z", "z"},
        {"copies over the old value", 4, 0, false, "9999", "12345", "1235", "1235", "1235"},
        {"copies, empty", 4, 0, false, "", "12345", "1235", "1235", "1235"},
        {"copies, insert", 4, 0, true, "9999", "12345", "1235", "1235", "1235999"},
        {"path, fixed", 45, 0, false, "", typed50, typed50.substr(0, 44) + typed50.back(),
         typed50.substr(0, 44) + typed50.back(), typed50.substr(0, 44) + typed50.back()},
        {"path, scrolling", 45, 255, false, "", typed50,
         std::string(1, static_cast<char>(MORELEFT)) + typed50.substr(7) + " ", typed50, typed50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.insert) insertOn();
        std::vector<hl::Step> steps;
        // One step for each character, because fifty key presses at once would not fit the
        // keyboard buffer.
        for (char ch : c.typed) steps.push_back(keys({std::string(1, ch)}));
        std::string shown;
        steps.push_back([&] {
            shown = cells(c.len);
            hl::press("Enter");
        });
        auto e = edit(c.incoming, c.len, 0, steps, false, c.maxLen);
        EXPECT_EQ(shown, c.cells);
        EXPECT_EQ(e.text, c.result);
        EXPECT_EQ(LI::FULLLINEENTERED, c.full);
    }
}

TEST_F(LineInput, ANarrowFieldScrollsWithoutMarkers) {
    std::string shown;
    int cell = 0;
    // End puts the cursor on position 7 in cell 2, which shows "f" and a blank. After Left the
    // window must move back to "ef". Markers at both ends would take up both cells of such a
    // field.
    auto e = edit("abcdef", 2, 0,
                  {keys({"End"}),
                   [&] {
                       shown = field(2);
                       cell = cursorPos();
                       hl::press("Left");
                   },
                   [&] {
                       // no cell is left empty while text is hidden
                       EXPECT_EQ(field(2), "ef");
                       hl::press("Home");
                   },
                   [&] {
                       EXPECT_EQ(field(2), "ab");
                       hl::press("Enter");
                   }},
                  false, 255);
    EXPECT_EQ(shown, "f ");
    EXPECT_EQ(cell, 2);
    EXPECT_EQ(e.text, "abcdef");
}

TEST_F(LineInput, CursorKeysStayInsideTheTextAndTheField) {
    std::vector<int> at;
    auto snap = [&](const char* next) {
        return [&, next] {
            at.push_back(cursorPos());
            hl::press(next);
        };
    };
    // The cursor can go one past the last character, here position 4, but no further, although the
    // field has a fifth cell. Left at position 1 stays there.
    edit("abc", 5, 0,
         {snap("Left"), snap("Right"), snap("Right"), snap("Right"), snap("Right"), snap("Home"),
          snap("Enter")});
    EXPECT_EQ(at, (std::vector<int>{1, 1, 2, 3, 4, 4, 1}));
}

TEST_F(LineInput, DeletingKeys) {
    struct Case {
        const char* name;
        std::uint16_t addend;
        std::vector<std::string> keys;
        const char* result;
        const char* shown; // 8 cells
    };
    // An addend of a puts the cursor on position a + 1. With 3 it stands on d, so Backspace
    // removes the c; with 2 it stands on c, so Del removes that same c and Ctrl+End cuts from
    // there on.
    const std::vector<Case> cases = {
        {"Backspace at 1 changes nothing", 0, {"Backspace"}, "abcdef", "abcdef  "},
        {"Backspace deletes left", 3, {"Backspace"}, "abdef", "abdef   "},
        {"Backspace past the end", 6, {"Backspace", "Backspace"}, "abcd", "abcd    "},
        {"Del deletes under the cursor", 2, {"Del"}, "abdef", "abdef   "},
        {"Del past the end", 6, {"Del"}, "abcdef", "abcdef  "},
        {"Ctrl+End deletes to the end", 2, {"Ctrl+End"}, "ab", "ab      "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> k = c.keys;
        std::string shown;
        auto e = edit("abcdef", 8, c.addend, {keys(k), [&] {
                                                  // The field is read before Enter, to show that the
                                                  // cells freed by a deletion are blanked during the
                                                  // edit and not just at its end.
                                                  shown = field(8);
                                                  hl::press("Enter");
                                              }});
        EXPECT_EQ(e.text, c.result);
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(LineInput, OnlyCharactersAreTyped) {
    // Ctrl+Backspace (127) is a key, control characters and Alt keys are ignored,
    // Alt + numeric pad characters are typed
    auto e = edit("", 10, 0, {[] {
                      hl::press("a");
                      hl::press("Ctrl+A");
                      hl::press("Alt+X");
                      hl::press("F3");
                      hl::key(platform::keys::altNumWord(0x82)); // é
                      hl::press("b");
                      hl::press("Enter");
                  }});
    // The literal is split because b is a hexadecimal digit and would otherwise be read as part of
    // the \x82 escape.
    EXPECT_EQ(e.text, "a\x82"
                      "b");
}

TEST_F(LineInput, ChangesFlagIsSetByChangesOnlyAndNeverCleared) {
    edit("  same ", 10, 0, {keys({"Enter"})});
    EXPECT_FALSE(LI::FSCREENLINECHANGESMADE);
    // The d is typed and removed again, so the text ends as it began. The flag depends on that
    // outcome and not on whether keys were pressed.
    edit("abc", 10, 0, {keys({"End", "d", "Backspace", "Enter"})});
    EXPECT_FALSE(LI::FSCREENLINECHANGESMADE);
    edit("abc", 10, 0, {keys({"x", "Enter"})});
    EXPECT_TRUE(LI::FSCREENLINECHANGESMADE);
    // There is no SetUp between these edits: the flag set by the previous one has to survive an
    // edit that changes nothing.
    edit("abc", 10, 0, {keys({"Enter"})});
    EXPECT_TRUE(LI::FSCREENLINECHANGESMADE);
}

TEST_F(LineInput, PasswordEditShowsDotsAndKeepsTheTypedCharacters) {
    insertOn(); // no insert mode in a password edit
    std::string shown;
    // With an addend of 0 the incoming text is dropped and typing starts from nothing. "pass"
    // becomes "Xass", since X overwrites the p even with the insert bit set, and Backspace at the
    // end leaves "Xas". The caller's text holds only dots; the characters are in SPASSWORD.
    auto e = edit("secret", 8, 0,
                  {keys({"p", "a", "s", "s", "Home", "X", "End", "Backspace"}),
                   [&] {
                       shown = field(8);
                       hl::press("Enter");
                   }},
                  true);
    EXPECT_EQ(shown, "...     ");
    EXPECT_EQ(e.text, "...");
    EXPECT_EQ(LI::SPASSWORD, "Xas");
    EXPECT_EQ(LI::FULLLINEENTERED, "Xas");
}

TEST_F(LineInput, PasswordEditWithAStartingDotStaysInStep) {
    // the lone dot stands for the text's first character; Esc restores both
    auto typed = edit("secret", 8, 1, {keys({"a", "b", "Enter"})}, true);
    EXPECT_EQ(typed.text, "...");
    EXPECT_EQ(LI::SPASSWORD, "sab");

    // Del must remove the dot and the s it stands for together. If only one of them went, x would
    // end up beside a leftover character and the two strings would differ in length.
    auto bs = edit("secret", 8, 1, {keys({"Home", "Del", "x", "Enter"})}, true);
    EXPECT_EQ(bs.text, ".");
    EXPECT_EQ(LI::SPASSWORD, "x");

    // with no text the starting dot stands for a blank
    auto empty = edit("", 8, 1, {keys({"a", "Enter"})}, true);
    EXPECT_EQ(empty.text, "..");
    EXPECT_EQ(LI::SPASSWORD, " a");

    auto esc = edit("secret", 8, 1, {keys({"a", "b", "Esc"})}, true);
    EXPECT_EQ(esc.text, ".");
    EXPECT_EQ(LI::SPASSWORD, "s");
    EXPECT_EQ(field(3), ".  ");
}

TEST_F(LineInput, CopiesBoxGeometryAndTheScreenAfterwards) {
    // something recognisable under the box and the brackets
    for (int r = 1; r <= 25; ++r)
        DIRVIDEO::DIRECTWRITEAT(String(std::string(80, static_cast<char>('A' + r % 26))), r, 1,
                                0x30 + r % 8);
    // The pattern is brought to the screen before the dumps are taken, so that they hold what must
    // be back after the box closes.
    SYSIO::UPDATESCREEN();
    const std::string before = hl::screenDump(0);
    // Attributes are recorded cell by cell as well, so that a box that restores the characters but
    // not their colours is noticed.
    std::vector<std::uint8_t> attrsBefore;
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) attrsBefore.push_back(hl::attrAt(r, c, 0));

    const auto& k = LI::LINEINPCOLOR;
    String resp = "12";
    // Runs as the only step, while the box is open. The 44 columns are made up of frame, blank, 34
    // for the prompt, bracket, 4 for the field, bracket, blank and frame. The N on both sides, 'A'
    // + 13, is the background of row 13 and shows that the box covers nothing beyond its frame.
    auto check = [&] {
        // frame rows 12..14, columns 18..61
        EXPECT_EQ(hl::charAt(12, 18), 0xDA);
        EXPECT_EQ(hl::charAt(12, 61), 0xBF);
        EXPECT_EQ(hl::charAt(14, 18), 0xC0);
        EXPECT_EQ(hl::charAt(14, 61), 0xD9);
        EXPECT_EQ(hl::charAt(13, 17), 'N');
        EXPECT_EQ(hl::charAt(13, 62), 'N');
        EXPECT_EQ(hl::attrAt(12, 18), k.BOXCOLOR);
        EXPECT_EQ(hl::charAt(13, 19), ' ');
        EXPECT_EQ(hl::attrAt(13, 19), k.PROMPTCOLOR);
        EXPECT_EQ(hl::text(13, 20, 34), "Enter number of copies (1..9999): ");
        EXPECT_EQ(hl::attrAt(13, 20), k.PROMPTCOLOR);
        EXPECT_EQ(hl::charAt(13, 54), '[');
        EXPECT_EQ(hl::attrAt(13, 54), k.BRACKETCOLOR);
        EXPECT_EQ(hl::text(13, 55, 4), "12  ");
        EXPECT_EQ(hl::attrAt(13, 55), k.RESPONSECOLOR);
        EXPECT_EQ(hl::attrAt(13, 58), k.RESPONSECOLOR);
        EXPECT_EQ(hl::charAt(13, 59), ']');
        EXPECT_EQ(hl::attrAt(13, 59), k.BRACKETCOLOR);
        EXPECT_EQ(hl::charAt(13, 60), ' ');
        EXPECT_EQ(hl::cursorRow(), 13);
        EXPECT_EQ(hl::cursorCol(), 55);
        hl::press("End");
        hl::press("5");
        hl::press("Enter");
    };
    tx::test::runScript({check}, [&] {
        // Column 1 is passed, yet the frame is expected to start at column 18: the box does not
        // begin at the column given.
        LI::CALLLINEWITHBOX(13, 1, "Enter number of copies (1..9999): ", resp, 4, 0, false);
    });
    EXPECT_EQ(resp, "125");
    EXPECT_EQ(hl::screenDump(0), before);
    std::vector<std::uint8_t> attrsAfter;
    for (int r2 = 1; r2 <= 25; ++r2)
        for (int c = 1; c <= 80; ++c) attrsAfter.push_back(hl::attrAt(r2, c, 0));
    EXPECT_EQ(attrsAfter, attrsBefore);
}

TEST_F(LineInput, PromptFormPutsBackTheCellsUnderTheBrackets) {
    DIRVIDEO::DIRECTWRITEAT("0123456789012345678901234567890", 5, 1, 0x21);
    String resp = "ab";
    std::string during;
    tx::test::runScript({[&] {
                            during = hl::text(5, 1, 14);
                            hl::press("Enter");
                        }},
                        [&] { LI::CALLLINEWITHPROMPT(5, 1, "Name: ", resp, 6, 0, false); });
    EXPECT_EQ(during, "Name: [ab    ]");
    // The brackets covered columns 7 and 14, where the digits 6 and 3 stood, and these come back
    // with their attribute 0x21. The prompt and the field stay on the screen.
    EXPECT_EQ(hl::text(5, 1, 14), "Name: 6ab    3");
    EXPECT_EQ(hl::attrAt(5, 7), 0x21);
    EXPECT_EQ(hl::attrAt(5, 14), 0x21);
    EXPECT_EQ(hl::attrAt(5, 1), LI::LINEINPCOLOR.PROMPTCOLOR);

    // without brackets the field follows the prompt directly
    LI::FUSEBRACKETS = false;
    tx::test::runScript({[&] {
                            during = hl::text(5, 1, 14);
                            hl::press("Enter");
                        }},
                        [&] { LI::CALLLINEWITHPROMPT(5, 1, "Name: ", resp, 6, 0, false); });
    // The field now takes columns 7 to 12. The blank in column 13 is left from the first edit,
    // whose field reached that far, and the 3 in column 14 is the digit put back after it.
    EXPECT_EQ(during, "Name: ab     3");
}

TEST_F(LineInput, ClosingBracketPastColumn80IsLeftOut) {
    DIRVIDEO::DIRECTWRITEAT("xy", 6, 1, 0x07);
    String resp;
    std::string row;
    // The prompt takes columns 71 and 72, the bracket 73 and the field 74 to 80. A closing bracket
    // would fall on column 81, which is the first cell of row 6, so the x there must survive.
    tx::test::runScript({[&] {
                            row = hl::text(5, 71, 10);
                            hl::press("Enter");
                        }},
                        [&] { LI::CALLLINEWITHPROMPT(5, 71, "Ab", resp, 7, 0, false); });
    EXPECT_EQ(row, "Ab[       ");
    EXPECT_EQ(hl::text(6, 1, 2), "xy");
}

TEST_F(LineInput, ColoursFollowTheAdapter) {
    LI::INITLINEINPCOLORS(true);
    const auto m = LI::LINEINPCOLOR;
    EXPECT_EQ((std::vector<int>{m.TITLECOLOR, m.PROMPTCOLOR, m.RESPONSECOLOR, m.HILITECOLOR,
                                m.BOXCOLOR, m.BRACKETCOLOR}),
              (std::vector<int>{0x0F, 0x0F, 0x0F, 0x70, 0x07, 0x0F}));
    LI::INITLINEINPCOLORS(false);
    const auto c = LI::LINEINPCOLOR;
    EXPECT_EQ((std::vector<int>{c.TITLECOLOR, c.PROMPTCOLOR, c.RESPONSECOLOR, c.HILITECOLOR,
                                c.BOXCOLOR, c.BRACKETCOLOR}),
              (std::vector<int>{0x74, 0x0F, 0x0E, 0x4F, 0x1F, 0x04}));

    tx::test::Machine mono;
    mono.adapter = platform::bios::Adapter::Mono;
    tx::test::boot(mono);
    DIRVIDEO::INIT();
    // Brackets are switched off first, so that the check below proves INIT switches them on again.
    // The box colour tells the two sets apart: 0x07 on a mono adapter, 0x1F in colour.
    LI::FUSEBRACKETS = false;
    LI::INIT();
    EXPECT_EQ(LI::LINEINPCOLOR.BOXCOLOR, 0x07);
    EXPECT_TRUE(LI::FUSEBRACKETS);
    EXPECT_TRUE(LI::SCREENLINEINPUT.isNil());
}

} // namespace
