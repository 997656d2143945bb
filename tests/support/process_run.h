// Runs a program as a real process: its standard output and error, and its
// exit status (128 + the signal's number when a signal ended it).
#pragma once
#include <fcntl.h>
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

// Runs program with args in directory dir (where its output is kept while it
// runs); before_exec runs in the child just before the program starts.
inline ProcessRun run_process(const std::string& program, const std::vector<std::string>& args,
                              const std::filesystem::path& dir, const std::function<void()>& before_exec = {}) {
    std::filesystem::path out_file = dir / ".stdout", err_file = dir / ".stderr";
    pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(out, 1);
        dup2(err, 2);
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
    run.out = read_whole_file(out_file);
    run.err = read_whole_file(err_file);
    std::filesystem::remove(out_file);
    std::filesystem::remove(err_file);
    return run;
}
