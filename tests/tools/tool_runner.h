// Runs one of the built programs in a directory and keeps what it printed
// and its exit status.
#pragma once
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "temp_directory.h"

struct ToolRun {
    std::string out, err;
    int status = -1;
};

inline ToolRun run_tool(const std::string& program, const TempDirectory& dir, const std::vector<std::string>& args) {
    const std::string binary = std::string(ZOV_BIN_DIR) + "/" + program;
    const std::string out_file = (dir / ".stdout").string(), err_file = (dir / ".stderr").string();
    pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.path.c_str()) != 0) _exit(127);
        int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> argv{const_cast<char*>(binary.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    ToolRun run;
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    run.out = dir.read(".stdout");
    run.err = dir.read(".stderr");
    return run;
}
