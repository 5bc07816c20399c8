/*
 * Runs the whole program inside the test process, with a script of steps that press keys and look
 * at the screen. SetUp makes a temporary folder the current directory and points the program's
 * environment there; TearDown undoes the move and deletes the folder. runMain boots the headless
 * machine, resets leftover globals and hands out one step per keyboard wait through a pump that
 * books itself again. The free functions build such steps or search the screen.
 */
#include "tests/scenario/app_fixture.h"

#include "program/parseparms.h"
#include "program/settings.h"
#include "program/tornelix.h"
#include "sysio/sysio.h"

#include <cstdlib>
#include <deque>
#include <memory>
#include <filesystem>
#include <unistd.h>

namespace appscenario {

namespace fs = std::filesystem;

void AppScenario::SetUp() {
    char tmpl[] = "/tmp/txXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    hostDir = tmpl;
    dosDir = "C:\\TMP\\";
    // Skips the five characters of "/tmp/" and raises the rest, so /tmp/txAb3dEf becomes
    // C:\TMP\TXAB3DEF.
    for (char c : hostDir.substr(5)) dosDir += static_cast<char>(std::toupper(c));
    oldCwd = fs::current_path().string();
    fs::current_path(hostDir);
    setenv("HOME", hostDir.c_str(), 1);
    setenv("XDG_STATE_HOME", (hostDir + "/state").c_str(), 1);
    setenv("TORNELIX_DRIVE_A", (hostDir + "/A.IMG").c_str(), 1);
    setenv("TORNELIX_DRIVE_B", (hostDir + "/B.IMG").c_str(), 1);
}

void AppScenario::TearDown() {
    // The folder is left before it is deleted.
    fs::current_path(oldCwd);
    std::error_code ec;
    fs::remove_all(hostDir, ec);
}

tx::test::RunResult AppScenario::runMain(std::vector<std::string> args, std::vector<hl::Step> steps,
                                         platform::bios::Adapter adapter, std::uint16_t memoryKB) {
    tx::test::boot({.adapter = adapter, .memoryKB = memoryKB, .args = std::move(args)});
    // the host paths among the arguments, told from the options as main has them told
    platform::dos::mapHostPathParams(TORNELIX::OPTIONFORMS());
    // what a fresh process starts with
    TORNELIX::PORG = {};
    // PORG, cleared above, is also the pump's sign that start-up is over; a value left from an
    // earlier run would release the steps too soon.
    SYSIO::CURRENTHELPNUM = 0;
    // The start-up polls the keyboard a few times while it draws (the status
    // indicators); the script's steps belong to the waits that follow it, and to
    // the usage screen's key.
    auto queue = std::make_shared<std::deque<hl::Step>>(steps.begin(), steps.end());
    auto skipped = std::make_shared<int>(0);
    auto pump = std::make_shared<hl::Step>();
    // A strong pointer to itself would keep the pump alive for good.
    std::weak_ptr<hl::Step> self = pump;
    *pump = [queue, skipped, self] {
        auto pump = self.lock();
        const std::string& out = tx::test::capturedStdout();
        bool ready = !TORNELIX::PORG.isNil() || out.ends_with("Press any key...");
        // Up to 99 unready calls are passed over; the next one plays a step regardless.
        if (!ready && ++*skipped < 100) {
            hl::instance().then(*pump);
            return;
        }
        hl::Step s = std::move(queue->front());
        queue->pop_front();
        // Booked before the step runs, and not after the last one.
        if (!queue->empty()) hl::instance().then(*pump);
        s();
    };
    std::vector<hl::Step> first;
    if (!queue->empty()) first.push_back(*pump);
    auto r = tx::test::runScript(std::move(first), [] { TORNELIX::MAIN(); });
    // Steps left over mean the program ended early and their checks never ran.
    EXPECT_TRUE(queue->empty()) << queue->size() << " steps were not reached";
    return r;
}

std::vector<hl::Step> entry(const std::string& text) {
    std::vector<hl::Step> steps{[] { hl::press("Ctrl+End"); }};
    // A text of 25 characters goes out as 10, 10 and 5; an empty one just clears the box.
    for (std::size_t k = 0; k < text.size(); k += 10) {
        std::string chunk = text.substr(k, 10);
        steps.push_back([chunk] { hl::type(chunk); });
    }
    steps.push_back([] { hl::press("Enter"); });
    return steps;
}

void append(std::vector<hl::Step>& steps, std::vector<hl::Step> more) {
    for (auto& s : more) steps.push_back(std::move(s));
}

std::string screen() {
    return hl::screenDump();
}

bool shows(const std::string& utf8) {
    return hl::screenContains(utf8);
}

int rowOf(const std::string& utf8) {
    for (int r = 1; r <= 25; ++r)
        if (hl::rowText(r).find(utf8) != std::string::npos) return r;
    return 0;
}

} // namespace appscenario
