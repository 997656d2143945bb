// Runs one of the built tools as a user would, with no window.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

#include "process_run.h"
#include "temp_directory.h"

inline ProcessRun run_tool(const std::string& program, const TempDirectory& dir, const std::vector<std::string>& args) {
    return run_process(std::string(ZOV_BIN_DIR) + "/" + program, args, dir.path,
                       [] { setenv("SDL_VIDEODRIVER", "dummy", 1); });
}
