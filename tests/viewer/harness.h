// Viewer test harness: a private Xvfb server, the real viewer as a child process driven with
// xdotool, and a reader for the BMP frames it writes. Every wait is bounded.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

// One Xvfb server with a display number of its own, for the whole test program.
class XServer {
public:
    // Starts Xvfb -displayfd -noreset; display() is empty when it could not start.
    static XServer& instance();
    const std::string& display() const { return name; }
    ~XServer();

private:
    XServer();
    pid_t pid = -1;
    std::string name;
};

// A running viewer (or any program) on the test X server, its standard output collected.
class ViewerRun {
public:
    // Starts exe with args in cwd, with DISPLAY and LIBGL_ALWAYS_SOFTWARE=1 set; standard error
    // goes to err_file when one is given, else nowhere.
    ViewerRun(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd,
              const std::string& err_file = "");
    ~ViewerRun();  // kills the process group if it still runs
    ViewerRun(const ViewerRun&) = delete;
    ViewerRun& operator=(const ViewerRun&) = delete;

    // Waits until standard output holds at least count lines; false on timeout or exit.
    bool wait_lines(size_t count, int timeout_ms);
    // Waits for the window whose title is exactly title; returns its id or "" on timeout.
    std::string wait_window(const std::string& title, int timeout_ms);
    // Sends key names (xdotool syntax) to the window, one after another.
    bool keys(const std::string& window, const std::vector<std::string>& names);
    void signal(int sig);
    // Waits for the end; returns the exit status, 128 + signal for a signal death, -1 on timeout.
    int wait_exit(int timeout_ms);

    std::string output();
    std::vector<std::string> lines();
    pid_t pid() const { return child; }

private:
    void drain(int timeout_ms);
    pid_t child = -1;
    int out_fd = -1;
    std::string out;
    bool exited = false;
    int status = -1;
};

// A 24-bit BMP read back with its header fields.
struct Bitmap {
    bool ok = false;
    std::string bytes;
    unsigned file_size = 0;
    int width = 0;
    int height = 0;
    // The pixel at column x, row y counted from the bottom, as R, G, B.
    void rgb(int x, int y, int* r, int* g, int* b) const;
};
Bitmap read_bitmap(const std::string& path);

// Runs a short program (xdotool and the like) with a bounded wait; returns its standard output.
std::string run_tool(const std::vector<std::string>& argv, int timeout_ms, int* status = nullptr);
