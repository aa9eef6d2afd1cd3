// Test support: run a real program in a directory and collect what it prints; scratch folders.
#pragma once
#include <string>
#include <vector>

struct RunResult {
    int status = -1;       // exit status, or -1 when ended by a signal
    int signal = 0;        // the signal that ended it, or 0
    bool timed_out = false;
    std::string out;
    std::string err;
};

// Runs exe with args in cwd, standard input from /dev/null, with "NAME=value" entries set
// to the environment. Kills it after timeout_s seconds. Never hangs.
RunResult run_program(const std::string& exe, const std::vector<std::string>& args,
                      const std::string& cwd, int timeout_s = 60,
                      const std::vector<std::string>& env_extra = {});

// A fresh directory under the system's temporary folder, removed with its contents at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return dir; }
    std::string file(const std::string& name) const { return dir + "/" + name; }

private:
    std::string dir;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
bool file_exists(const std::string& path);
