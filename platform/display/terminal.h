// The terminal back end: the PC's monitor and keyboard on the user's terminal.
// It draws the displayed page in the alternate screen and turns terminal input
// into BIOS key words. The terminal is always put back: at halt (an exit
// procedure), after main catches the halt, on SIGTERM/HUP/INT/QUIT (the exit
// chain runs, exit code 128 + signal), on a crash signal (a prebuilt reset,
// then the signal goes on), around SIGTSTP/SIGCONT and around a child program.
#pragma once

#include "platform/display/backend.h"
#include "platform/display/terminal_input.h"
#include "platform/display/terminal_keys.h"
#include "platform/display/terminal_render.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::display::terminal {

// Standard input and output are both terminals.
bool available();
// Colours of the terminal as terminfo (and COLORTERM) tell: 16, 8 or 0.
int colors();
// Why the program cannot draw on this terminal (it cannot place the cursor).
std::optional<std::string> unsuitable();
// What to say before the screen comes up: settings not taken (ESCDELAY,
// TORNELIX_META) and an unknown TERM with what the screen is drawn for instead.
std::vector<std::string> notes();

class Terminal : public Backend {
  public:
    Terminal();
    bool started() const override { return started_; }
    void start() override;
    void stop() override;
    void idle(int emptyPolls) override;
    void waitKey() override;
    void takeTyped() override;
    void present() override;
    void tick() override;
    void delay(unsigned ms) override;
    void tone(unsigned hz) override;
    void noTone() override {}
    void discardTypeAhead(bool (*keep)(std::uint16_t word)) override;
    DateTime now() override;
    void handOver() override;
    void takeBack() override;

    void finish() override {
        finished_ = true;
        stop();
    }
    // For the benchmark and the demo: bytes written to the terminal so far.
    unsigned long long bytesWritten() const { return written_; }

  private:
    void setRaw(bool on);
    bool readInput(int timeoutMs);
    void deliver(const std::vector<term::InputEvent>& evs);
    void render(bool force);
    void service(bool mayExit = true);
    void updateConsoleState();
    void querySize();
    void applyResize();
    void put(const std::string& s);
    void teardown();
    void buildReset();
    void expectAnswers();
    int waitTimeout(int wantMs) const;

    term::Decoder decoder_;
    term::Renderer renderer_;
    term::KeyFeed keys_;
    bool started_ = false;
    bool finished_ = false; // the exit path has put the terminal back for good
    bool handedOver_ = false;
    bool wasStarted_ = false; // before the hand-over
    bool stopsOnly_ = false;  // at the hand-over only a stop key is kept
    bool linuxConsole_ = false;
    bool inInput_ = false; // delivering keys: a beep must not read input again
    bool bellRung_ = false;
    bool framePending_ = false;
    // A sequence begun before a question and ended after it: the key it
    // makes was typed ahead too, and goes unless keepPending_ wants it.
    bool (*keepPending_)(std::uint16_t word) = nullptr;
    bool resetHasShape_ = false;
    bool answerPending_ = false; // queries sent whose answers have not all come
    std::int64_t answerDeadline_ = 0;
    std::int64_t lastFrame_ = -1000;
    std::int64_t lastTick_ = 0;
    std::int64_t lastIdle_ = 0; // microseconds, when idle() last returned
    unsigned long long written_ = 0;
    std::string setupKeys_, resetKeys_, smcup_, rmcup_, cursorReset_, enacs_;
};

Terminal& instance();

// Installs the terminal back end and its signal handlers. Call after
// platform::boot, before the program runs.
void attach();
// Puts the terminal back; safe to call at any time, again and again.
void restore();

} // namespace platform::display::terminal
