// COMMAND.COM of the built-in drive Z:: starts the user's shell ($SHELL, else
// /bin/sh) in the terminal it was handed. The DOS prompt it was given in
// PROMPT becomes the prompt of an interactive shell that takes its prompt from
// the environment; otherwise it is shown once, as a banner.
//
//   tornelix-command            an interactive shell
//   tornelix-command /C cmd...  runs one command line and ends
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/mman.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

// A DOS prompt in pieces: literal text, and the places of the current directory.
struct Piece {
    bool directory = false;
    std::string text;
};

std::vector<Piece> parsePrompt(const std::string& p) {
    std::vector<Piece> out(1);
    auto lit = [&]() -> std::string& {
        if (out.back().directory) out.emplace_back();
        return out.back().text;
    };
    timeval tv{};
    ::gettimeofday(&tv, nullptr);
    std::tm tm{};
    time_t secs = tv.tv_sec;
    ::localtime_r(&secs, &tm);
    char buf[64];
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] != '$') {
            lit() += p[i];
            continue;
        }
        if (++i >= p.size()) break;
        switch (std::toupper(static_cast<unsigned char>(p[i]))) {
        case 'Q': lit() += '='; break;
        case '$': lit() += '$'; break;
        case 'G': lit() += '>'; break;
        case 'L': lit() += '<'; break;
        case 'B': lit() += '|'; break;
        case '_': lit() += '\n'; break;
        case 'E': lit() += '\x1b'; break;
        case 'H':
            if (!lit().empty()) lit().pop_back();
            break;
        case 'T':
            std::snprintf(buf, sizeof buf, "%2d:%02d:%02d.%02d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                          static_cast<int>(tv.tv_usec / 10000));
            lit() += buf;
            break;
        case 'D':
            std::strftime(buf, sizeof buf, "%a %m-%d-%Y", &tm);
            lit() += buf;
            break;
        case 'V': lit() += "DOS Version 6.22"; break;
        case 'P': out.push_back(Piece{true, {}}); break;
        default: break; // DOS ignores codes it does not know
        }
    }
    return out;
}

std::string baseName(const std::string& path) {
    auto s = path.find_last_of('/');
    return s == std::string::npos ? path : path.substr(s + 1);
}

bool shFamily(const std::string& name) {
    for (const char* n : {"sh", "dash", "bash", "ash", "ksh", "mksh", "busybox", "posh", "yash"})
        if (name == n) return true;
    return false;
}

// The prompt for a POSIX-style shell: the literal text sits in variables, so
// that nothing in it is ever expanded or run by the shell.
std::string shPrompt(const std::vector<Piece>& pieces) {
    std::string ps1;
    int n = 0;
    for (const auto& p : pieces) {
        if (p.directory) {
            ps1 += "${PWD}";
            continue;
        }
        if (p.text.empty()) continue;
        std::string var = "TORNELIX_PROMPT_" + std::to_string(++n);
        ::setenv(var.c_str(), p.text.c_str(), 1);
        ps1 += "${" + var + "}";
    }
    return ps1;
}

std::string zshPrompt(const std::vector<Piece>& pieces) {
    std::string ps1;
    for (const auto& p : pieces) {
        if (p.directory) {
            ps1 += "%/";
            continue;
        }
        for (char c : p.text) {
            if (c == '%') ps1 += '%';
            ps1 += c;
        }
    }
    return ps1;
}

// A start-up file in memory, named /dev/fd/N for the shell to read.
std::string memoryFile(const std::string& text) {
    int fd = ::memfd_create("tornelix-shell-rc", 0);
    if (fd < 0) return {};
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        ::close(fd);
        return {};
    }
    return "/dev/fd/" + std::to_string(fd);
}

} // namespace

int main(int argc, char** argv) {
    std::string shell;
    if (const char* s = std::getenv("SHELL"); s && *s) shell = s;
    if (shell.empty() || ::access(shell.c_str(), X_OK) != 0) shell = "/bin/sh";
    std::string name = baseName(shell);

    std::string command;
    bool once = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (!once && (a == "/C" || a == "/c")) {
            once = true;
            continue;
        }
        if (once) command += (command.empty() ? "" : " ") + a;
    }

    bool interactive = !once && ::isatty(STDIN_FILENO);
    std::string ps1;
    if (const char* p = std::getenv("PROMPT"); p && *p && !once) {
        auto pieces = parsePrompt(p);
        if (shFamily(name))
            ps1 = shPrompt(pieces);
        else if (name == "zsh")
            ps1 = zshPrompt(pieces);
        if (!ps1.empty()) ::setenv("PS1", ps1.c_str(), 1);
        if (!interactive || ps1.empty()) {
            std::string banner;
            char cwd[4096];
            for (const auto& piece : pieces)
                banner += piece.directory ? (::getcwd(cwd, sizeof cwd) ? cwd : "") : piece.text;
            std::printf("%s\n", banner.c_str());
            std::fflush(stdout);
        }
    }

    std::vector<std::string> args{shell};
    if (once) {
        args.push_back("-c");
        args.push_back(command);
    } else if (interactive && shFamily(name)) {
        // The banner tells the user to type EXIT; let that work as in DOS.
        std::string rc = "alias EXIT=exit\n";
        if (name == "bash") {
            std::string full = "if [ -f ~/.bashrc ]; then . ~/.bashrc; fi\n" + rc;
            if (!ps1.empty()) full += "PS1='" + ps1 + "'\n";
            if (std::string f = memoryFile(full); !f.empty()) {
                args.push_back("--rcfile");
                args.push_back(f);
            }
        } else {
            if (const char* env = std::getenv("ENV"); env && *env)
                rc = ". \"$TORNELIX_USER_ENV\"\n" + rc;
            if (const char* env = std::getenv("ENV"); env && *env)
                ::setenv("TORNELIX_USER_ENV", env, 1);
            if (std::string f = memoryFile(rc); !f.empty()) ::setenv("ENV", f.c_str(), 1);
        }
    }
    std::vector<char*> cargs;
    for (auto& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    ::execv(shell.c_str(), cargs.data());
    int err = errno;
    if (shell != "/bin/sh") {
        std::vector<char*> plain{const_cast<char*>("/bin/sh")};
        if (once) plain.insert(plain.end(), {cargs[1], cargs[2]});
        plain.push_back(nullptr);
        ::execv("/bin/sh", plain.data());
    }
    std::fprintf(stderr, "Cannot start the command interpreter %s: %s\n", shell.c_str(),
                 std::strerror(err));
    return 127;
}
