// The test back end: no terminal. The program runs in the test's thread; each
// time it waits for a key with none queued, the next scripted step runs. Time is
// virtual: delays and tones take no time and the clock moves only when a step
// moves it.
#pragma once

#include "platform/display/backend.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::display::headless {

// The program waited for a key after the script had ended.
struct ScriptEnded : std::runtime_error {
    explicit ScriptEnded(const std::string& screen)
        : std::runtime_error("the program waited for a key after the script ended; screen:\n" +
                             screen) {}
};

using Step = std::function<void()>;

class Headless : public Backend {
  public:
    bool started() const override { return started_; }
    void start() override { started_ = true; }
    void stop() override { started_ = false; }
    void finish() override { started_ = false; }
    void idle(int emptyPolls) override;
    void waitKey() override;
    void present() override {}
    void delay(unsigned ms) override;
    void tone(unsigned hz) override;
    void noTone() override {}
    void discardTypeAhead(bool (*keep)(std::uint16_t word)) override;
    DateTime now() override { return clock_; }
    std::optional<bool> scriptedKeys() const override { return stepsLeft() > 0; }

    // test control
    void reset();
    void script(std::vector<Step> steps);
    void then(Step s) { steps_.push_back(std::move(s)); }
    std::size_t stepsLeft() const { return steps_.size() - next_; }
    void setClock(DateTime t);
    unsigned tones() const { return tones_; }
    unsigned long delayedMs() const { return delayed_; }
    int waits() const { return waits_; }
    // Keys typed that the program has not looked for yet (see typeAhead).
    void holdKey(std::uint16_t word) { ahead_.push_back(word); }
    std::size_t keysHeld() const { return ahead_.size(); }

  private:
    void runStep();
    bool feedHeld();
    std::deque<std::uint16_t> ahead_;
    bool started_ = false;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    DateTime clock_;
    unsigned tones_ = 0;
    unsigned long delayed_ = 0;
    int waits_ = 0;
    bool haveState_ = false;
    std::uint64_t lastState_ = 0;
};

Headless& instance();

// --- what a step may do ---
void press(std::string_view keyName); // "Enter", "F1", "Alt+M", "y" ...
void type(std::string_view text);     // plain characters
void key(std::uint16_t biosWord);
// A key typed while the program works: the back end holds it, as a terminal's
// input waits to be read, and it reaches the keyboard buffer only when the
// program next polls or reads the keyboard.
void typeAhead(std::string_view keyName);
void setShift(std::uint8_t flags); // the BIOS shift-flag byte
void toggleInsert();               // as the Insert key does: 5200h and the Insert bit

// --- what a step may look at (rows and columns 1-based; page -1 = the displayed page) ---
std::string rowText(int row, int page = -1); // 80 cells as UTF-8
std::uint8_t charAt(int row, int col, int page = -1);
std::uint8_t attrAt(int row, int col, int page = -1);
std::string text(int row, int col, int len, int page = -1);
std::string screenDump(int page = -1);         // 25 rows
std::vector<std::uint8_t> pageBytes(int page); // the 4000 bytes of a page image
bool screenContains(std::string_view utf8, int page = -1);
int cursorRow(); // displayed page, 1-based
int cursorCol();
bool cursorVisible();

DateTime makeDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

} // namespace platform::display::headless
