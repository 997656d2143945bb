// Runs a program as a real process: its standard output and error, and its
// exit status (128 + the signal's number when a signal ended it).
#pragma once
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

struct ProcessRun {
    std::string out, err;
    int status = -1;
};

inline std::string read_whole_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// A file of its own under the system's temporary directory, open for the
// child's output and removed afterwards.
struct CaptureFile {
    std::string path = (std::filesystem::temp_directory_path() / "zov-capture-XXXXXX").string();
    int fd = mkstemp(path.data());
    ~CaptureFile() {
        if (fd >= 0) close(fd);
        unlink(path.c_str());
    }
};

// Runs program with args in directory dir; before_exec runs in the child just
// before the program starts.
inline ProcessRun run_process(const std::string& program, const std::vector<std::string>& args,
                              const std::filesystem::path& dir, const std::function<void()>& before_exec = {}) {
    CaptureFile out, err;
    pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        dup2(out.fd, 1);
        dup2(err.fd, 2);
        if (before_exec) before_exec();
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    ProcessRun run;
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    run.out = read_whole_file(out.path);
    run.err = read_whole_file(err.path);
    return run;
}
