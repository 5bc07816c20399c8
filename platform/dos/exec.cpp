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

std::uint16_t execErrno(int e) {
    switch (e) {
    case ENOENT: return ERR_FILE_NOT_FOUND;
    case ENOTDIR: return ERR_PATH_NOT_FOUND;
    case ENOEXEC: return 11; // invalid format
    case ENOMEM: return ERR_NOT_ENOUGH_MEMORY;
    case E2BIG: return 10; // invalid environment
    default: return dosErrorFromErrno(e, HostOp::Lookup);
    }
}

} // namespace

std::uint16_t dosExitCode() {
    std::uint16_t c = g_exitCode;
    g_exitCode = 0;
    return c;
}

void exec(std::string_view program, std::string_view tail) {
    DosError = 0;
    g_exitCode = 0;
    if (program.empty()) {
        DosError = ERR_FILE_NOT_FOUND;
        return;
    }
    // find the drive and file as a file open would
    std::string prog(program);
    String full;
    if (std::uint16_t e = fullPath(prog, full)) {
        DosError = e == ERR_INVALID_DRIVE ? ERR_PATH_NOT_FOUND : e;
        return;
    }
    Drive* d = drive(static_cast<char>(full[0]));
    DosPath path;
    {
        std::string_view rest = full.sv().substr(3);
        std::size_t at = 0;
        while (at < rest.size()) {
            std::size_t end = rest.find('\\', at);
            if (end == std::string_view::npos) end = rest.size();
            path.emplace_back(rest.substr(at, end - at));
            at = end + 1;
        }
    }
    if (!d || path.empty() || names::hasWildcards(path.back())) {
        DosError = ERR_FILE_NOT_FOUND;
        return;
    }
    ExecTarget t;
    if (std::uint16_t e = d->execTarget(path, t)) {
        DosError = e;
        return;
    }

    // a batch file is a script: run only when it may be executed, as any script
    if (t.script && ::access(t.program.c_str(), X_OK) != 0) {
        DosError = ERR_ACCESS_DENIED;
        return;
    }

    std::vector<std::string> argv;
    std::string file = t.program;
    if (t.script) {
        if (!interpreterOf(t.program, argv)) argv.push_back("/bin/sh");
        file = argv[0];
        argv.push_back(t.program);
    } else {
        argv.push_back(t.program);
    }
    for (auto& a : t.leadingArgs) argv.push_back(a);
    for (auto& a : splitTail(tail)) argv.push_back(a);

    std::vector<std::string> envv = childEnvironment();
    std::string cwd;
    String cur;
    if (getCurrentDir(0, cur) == 0) hostPathOf(cur.sv(), cwd);

    std::vector<char*> cargv, cenv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& v : envv) cenv.push_back(v.data());
    cenv.push_back(nullptr);

    int pipefd[2];
    if (::pipe2(pipefd, O_CLOEXEC) != 0) {
        DosError = ERR_NOT_ENOUGH_MEMORY;
        return;
    }

    // The child may use the diskettes (a formatter does).
    releaseMedia();
    fillFreeArena();
    display::current().handOver();
    struct sigaction ign {
    }, oldInt{}, oldQuit{};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    ::sigaction(SIGINT, &ign, &oldInt);
    ::sigaction(SIGQUIT, &ign, &oldQuit);

    pid_t pid = ::fork();
    if (pid == 0) {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD})
            ::sigaction(sig, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!cwd.empty()) {
            int r = ::chdir(cwd.c_str()); // when it fails, the child starts where we did
            (void)r;
        }
        ::execve(file.c_str(), cargv.data(), cenv.data());
        int err = errno;
        ssize_t w = ::write(pipefd[1], &err, sizeof err);
        (void)w;
        ::_exit(127);
    }
    ::close(pipefd[1]);
    if (pid < 0) {
        ::close(pipefd[0]);
        DosError = ERR_NOT_ENOUGH_MEMORY;
    } else {
        int childErr = 0;
        ssize_t n;
        do n = ::read(pipefd[0], &childErr, sizeof childErr);
        while (n < 0 && errno == EINTR);
        ::close(pipefd[0]);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (n == static_cast<ssize_t>(sizeof childErr)) {
            DosError = execErrno(childErr);
        } else if (WIFEXITED(status)) {
            g_exitCode = static_cast<std::uint16_t>(WEXITSTATUS(status) & 0xFF);
        } else if (WIFSIGNALED(status)) {
            g_exitCode = static_cast<std::uint16_t>(0x100 | ((128 + WTERMSIG(status)) & 0xFF));
        }
    }
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);
    display::current().takeBack();
}

} // namespace platform::dos
