// Runs one of the programs as a child process, as a user would: its two
// output streams, its exit status, and how long it took. A run that outlives
// its time limit is killed by SIGALRM and reported as 128 + 14.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct ProgramRun {
    int status = -1;  // exit status, or 128 + the signal that ended it
    std::string out, err;
    double seconds = 0;
};

inline std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// True once the process catches SIGINT (a program does from the start of its
// main routine) and sleeps: the programs sleep only in a wait for a key.
inline bool waits_with_sigint_caught(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    bool caught = false;
    std::ifstream status(proc + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) caught = (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1;
    }
    std::string channel = read_whole(proc + "/wchan");
    return caught && channel.find("nanosleep") != std::string::npos;
}

// program is a name in the build's bin directory. With interrupt set, SIGINT
// is sent once the program waits for a key with SIGINT caught.
inline ProgramRun run_program_child(const std::string& directory, const std::string& program,
                                    const std::vector<std::string>& args, unsigned time_limit_seconds = 30,
                                    bool interrupt = false) {
    const std::string path = std::string(ZOV_BIN_DIR) + "/" + program;
    const std::string out_file = directory + "/.stdout", err_file = directory + "/.stderr";
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        if (chdir(directory.c_str()) != 0) _exit(127);
        int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        signal(SIGINT, SIG_DFL);
        alarm(time_limit_seconds);  // kept across exec: the default action ends the program
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    int wait_status = 0;
    bool ended = false;
    if (interrupt) {
        while (!(ended = waitpid(child, &wait_status, WNOHANG) == child) && !waits_with_sigint_caught(child)) usleep(1000);
        if (!ended) kill(child, SIGINT);
    }
    if (!ended) waitpid(child, &wait_status, 0);
    ProgramRun run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    run.out = read_whole(out_file);
    run.err = read_whole(err_file);
    std::remove(out_file.c_str());
    std::remove(err_file.c_str());
    return run;
}
