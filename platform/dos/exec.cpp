#include "platform/display/backend.h"
#include "platform/dos/dos.h"
#include "platform/dos/names.h"
#include "platform/pc/cp437.h"
#include "platform/pc/layout.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::dos {

namespace {

std::uint16_t g_exitCode = 0;

std::vector<std::string> splitTail(std::string_view tail) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < tail.size()) {
        while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t' || tail[i] == '\r')) ++i;
        std::size_t start = i;
        while (i < tail.size() && tail[i] != ' ' && tail[i] != '\t' && tail[i] != '\r') ++i;
        if (i > start) out.push_back(cp437::textToUtf8(tail.substr(start, i - start)));
    }
    return out;
}

// The interpreter line of a script, split as the kernel splits it: the program
// and at most one argument.
bool interpreterOf(const std::string& script, std::vector<std::string>& argv) {
    std::FILE* f = std::fopen(script.c_str(), "rbe");
    if (!f) return false;
    char line[256] = {};
    bool ok = std::fgets(line, sizeof line, f) && line[0] == '#' && line[1] == '!';
    std::fclose(f);
    if (!ok) return false;
    std::string l(line + 2);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    std::size_t a = l.find_first_not_of(" \t");
    if (a == std::string::npos) return false;
    std::size_t b = l.find_first_of(" \t", a);
    argv.push_back(l.substr(a, b == std::string::npos ? b : b - a));
    if (b != std::string::npos) {
        std::size_t c = l.find_first_not_of(" \t", b);
        if (c != std::string::npos) {
            std::string arg = l.substr(c);
            while (!arg.empty() && (arg.back() == ' ' || arg.back() == '\t')) arg.pop_back();
            argv.push_back(arg);
        }
    }
    return true;
}

// While a child runs the memory the program gave back is not the program's:
// whatever it left there is gone.
void fillFreeArena() {
    auto& m = pc::mem();
    std::uint16_t seg = pc::ENV_MCB_SEG;
    std::uint16_t top = topOfMemory();
    for (int guard = 0; guard < 4096 && seg < top; ++guard) {
        MCB b = m.get<MCB>(pc::FarPtr(seg, 0));
        if (b.kind != 'M' && b.kind != 'Z') return;
        std::uint32_t start = (static_cast<std::uint32_t>(seg) + 1) * 16;
        std::uint32_t len = static_cast<std::uint32_t>(b.size) * 16;
        if (start + len > static_cast<std::uint32_t>(top) * 16)
            len = static_cast<std::uint32_t>(top) * 16 - std::min<std::uint32_t>(start, top * 16u);
        if (b.owner == 0) m.fill(start, EXEC_FILL, len);
        if (b.kind == 'Z') return;
        seg = static_cast<std::uint16_t>(seg + 1 + b.size);
    }
}

Status execErrno(int e) {
    switch (e) {
    case ENOENT: return ERR_FILE_NOT_FOUND;
    case ENOTDIR: return ERR_PATH_NOT_FOUND;
    case ENOEXEC: return ERR_INVALID_FORMAT;
    case ENOMEM: return ERR_NOT_ENOUGH_MEMORY;
    case E2BIG: return ERR_INVALID_ENVIRONMENT;
    default: return dosErrorFromErrno(e, HostOp::Lookup);
    }
}

// The program a DOS path names, as the drive runs it; a batch file is a
// script, run only when it may be executed, as any script.
Status findProgram(std::string_view program, ExecTarget& t) {
    if (program.empty()) return ERR_FILE_NOT_FOUND;
    Drive* d = nullptr;
    DosPath path;
    if (std::uint16_t e = programFile(program, d, path)) return e;
    if (std::uint16_t e = d->execTarget(path, t)) return e;
    if (t.script && ::access(t.program.c_str(), X_OK) != 0) return ERR_ACCESS_DENIED;
    return 0;
}

// The child's arguments: the interpreter of a script first, then the
// program's own leading arguments and the command tail's words. file is what
// to run.
std::vector<std::string> childArgs(const ExecTarget& t, std::string_view tail, std::string& file) {
    std::vector<std::string> argv;
    file = t.program;
    if (t.script) {
        if (!interpreterOf(t.program, argv)) argv.push_back("/bin/sh");
        file = argv[0];
    }
    argv.push_back(t.program);
    for (auto& a : t.leadingArgs) argv.push_back(a);
    for (auto& a : splitTail(tail)) argv.push_back(a);
    return argv;
}

// Waits for the child; its exit code goes to g_exitCode.
void waitForChild(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        g_exitCode = static_cast<std::uint16_t>(WEXITSTATUS(status) & 0xFF);
    } else if (WIFSIGNALED(status)) {
        g_exitCode = static_cast<std::uint16_t>(0x100 | ((128 + WTERMSIG(status)) & 0xFF));
    }
}

// Starts file in cwd with the signals as a shell leaves them. The child
// shares the program's memory only until it runs file (the program waits
// meanwhile), so no copy of the program is made for it. A cwd that cannot be
// entered leaves the child where the program started.
int spawnChild(pid_t& pid, const std::string& file, char* const* argv, char* const* envp,
               const std::string& cwd) {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    if (int e = ::posix_spawnattr_init(&attr)) return e;
    if (int e = ::posix_spawn_file_actions_init(&actions)) {
        ::posix_spawnattr_destroy(&attr);
        return e;
    }
    sigset_t dfl, none;
    sigemptyset(&dfl);
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD})
        sigaddset(&dfl, sig);
    sigemptyset(&none);
    int e = ::posix_spawnattr_setsigdefault(&attr, &dfl);
    if (!e) e = ::posix_spawnattr_setsigmask(&attr, &none);
    if (!e) e = ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    struct stat st {};
    if (!e && !cwd.empty() && ::stat(cwd.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        ::access(cwd.c_str(), X_OK) == 0)
        e = ::posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    if (!e) e = ::posix_spawn(&pid, file.c_str(), &actions, &attr, argv, envp);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
    return e;
}

// Runs file with argv and envv in cwd, the terminal and the diskettes handed
// over while it runs, and waits for it.
Status runChild(const std::string& file, std::vector<std::string> argv,
                std::vector<std::string> envv, const std::string& cwd) {
    std::vector<char*> cargv, cenv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& v : envv) cenv.push_back(v.data());
    cenv.push_back(nullptr);

    // The child may use the diskettes (a formatter does).
    releaseMedia();
    fillFreeArena();
    display::current().handOver();
    // Ctrl+C and Ctrl+\ typed at the terminal are the child's. Where a back end
    // handles these signals it tells them from one sent to the program, which
    // ends it once the child is done; without one they would end it at once.
    struct sigaction ign {
    }, oldInt{}, oldQuit{};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    ::sigaction(SIGINT, nullptr, &oldInt);
    ::sigaction(SIGQUIT, nullptr, &oldQuit);
    if (oldInt.sa_handler == SIG_DFL) ::sigaction(SIGINT, &ign, nullptr);
    if (oldQuit.sa_handler == SIG_DFL) ::sigaction(SIGQUIT, &ign, nullptr);

    pid_t pid = -1;
    Status err = 0;
    if (int e = spawnChild(pid, file, cargv.data(), cenv.data(), cwd))
        err = execErrno(e);
    else
        waitForChild(pid);
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);
    display::current().takeBack();
    return err;
}

} // namespace

std::uint16_t dosExitCode() {
    std::uint16_t c = g_exitCode;
    g_exitCode = 0;
    return c;
}

bool needsNoMemory(std::string_view program) {
    ExecTarget t;
    return findProgram(program, t) == 0 && t.needsNoMemory;
}

void exec(std::string_view program, std::string_view tail) {
    DosError = 0;
    g_exitCode = 0;
    ExecTarget t;
    if ((DosError = findProgram(program, t)) != 0) return;
    std::string file;
    std::vector<std::string> argv = childArgs(t, tail, file);
    // A current directory that is no host folder (on a diskette, on Z:)
    // leaves the child where the program started.
    std::string cwd;
    String cur;
    if (getCurrentDir(0, cur) != 0 || hostPathOf(cur.sv(), cwd) != 0) cwd.clear();
    DosError = runChild(file, std::move(argv), childEnvironment(), cwd);
}

} // namespace platform::dos
