// Test support: child processes with bounded waits, scratch folders and whole-file helpers.
#include "run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// Runs child programs under a time limit and provides scratch folders and whole-file helpers.
// run_program builds the argument and environment arrays, forks, and gathers both output pipes in
// one poll loop until both have ended or the deadline has passed; then it reaps the child and
// records its status or signal.
extern char** environ;

RunResult run_program(const std::string& exe, const std::vector<std::string>& args,
                      const std::string& cwd, int timeout_s,
                      const std::vector<std::string>& env_extra) {
    RunResult result;
    int outpipe[2];
    int errpipe[2];
    if (pipe(outpipe) != 0 || pipe(errpipe) != 0) return result;

    std::vector<std::string> envs;
    // Entries of env_extra replace those of the same name.
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        // The name keeps its "=", so an extra "AB=1" does not replace an entry named A.
        std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& extra : env_extra) replaced |= extra.compare(0, name.size(), name) == 0;
        if (!replaced) envs.push_back(entry);
    }
    for (const auto& extra : env_extra) envs.push_back(extra);
    std::vector<char*> envp;
    // The pointers lead into the strings of envs, so envs must not grow after this; argv depends
    // on argv_s in the same way.
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_s;
    argv_s.push_back(exe);
    for (const auto& a : args) argv_s.push_back(a);
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        // The child leads a group of its own, which lets kill(-pid) on a timeout also reach
        // processes it started in that group.
        setpgid(0, 0);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        dup2(outpipe[1], 1);
        dup2(errpipe[1], 2);
        close(outpipe[0]);
        close(errpipe[0]);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        execve(exe.c_str(), argv.data(), envp.data());
        // Reached only when execve fails; _exit leaves the stdio buffers copied from the parent
        // unflushed, so nothing is printed twice.
        _exit(127);
    }
    // While the parent held a write end, its reads would not see end of file and the loop would
    // run to the deadline.
    close(outpipe[1]);
    close(errpipe[1]);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    pollfd fds[2] = {{outpipe[0], POLLIN, 0}, {errpipe[0], POLLIN, 0}};
    int open_fds = 2;
    char buf[65536];
    while (open_fds > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) {
            result.timed_out = true;
            kill(-pid, SIGKILL);
            break;
        }
        int r = poll(fds, 2, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                // poll skips a negative descriptor, and so does the closing loop below.
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);

    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wstatus)) {
        result.status = WEXITSTATUS(wstatus);
    } else if (WIFSIGNALED(wstatus)) {
        result.signal = WTERMSIG(wstatus);
    }
    return result;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quilmar-test-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp writes the final name over the X's, hence the writable, NUL-ended copy.
    if (mkdtemp(name.data()) == nullptr) std::abort();
    dir = name.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

bool file_exists(const std::string& path) {
    // lstat does not follow links, so a link with a missing target counts as existing.
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}
