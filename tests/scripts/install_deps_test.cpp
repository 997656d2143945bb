// scripts/install-deps.sh against stand-ins for dpkg-query, id, apt-get and
// sudo on its PATH: nothing of the machine's own packages is touched.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "process_run.h"
#include "temp_directory.h"

namespace {

const std::string SCRIPT = std::string(ZOV_SOURCE_DIR) + "/scripts/install-deps.sh";

// The first write also creates bin. The execute permission is needed because the shell starts
// these files as commands.
void write_tool(const TempDirectory& dir, const std::string& name, const std::string& body) {
    dir.write("bin/" + name, "#!/bin/sh\n" + body + "\n");
    chmod((dir / ("bin/" + name)).c_str(), 0755);
}

// Runs the script with dir/bin as the whole PATH: the stand-ins, grep and env.
// apt-get notes the first two words of each call in dir/apt-calls.
ProcessRun run_script(const TempDirectory& dir, const std::string& uid, int apt_status) {
    write_tool(dir, "id", "echo " + uid);
    write_tool(dir, "apt-get",
               "echo \"$SUDO_MARK$1 $2\" >> " + (dir / "apt-calls").string() + "\n[ " + std::to_string(apt_status) +
                   " -eq 0 ] || { echo 'E: no network' >&2; exit " + std::to_string(apt_status) + "; }");
    // Linked one by one, since putting /usr/bin on the PATH would expose the real package tools.
    // The links need bin to exist, so they come after write_tool.
    for (std::string tool : {"grep", "env"}) {
        std::string real = access(("/usr/bin/" + tool).c_str(), X_OK) == 0 ? "/usr/bin/" + tool : "/bin/" + tool;
        std::filesystem::create_symlink(real, dir / "bin" / tool);
    }
    std::string path = (dir / "bin").string();
    // PATH changes only in the child, after the fork; the test process keeps its own.
    return run_process("/bin/sh", {SCRIPT}, dir.path, [path] { setenv("PATH", path.c_str(), 1); });
}

struct Machine {
    const char* what;
    bool installed;   // dpkg-query finds every package
    const char* uid;  // what id -u says
    bool have_sudo;
    int apt_status;
    int status;
    std::string out_start, err;  // the start of standard output; all of standard error
    std::string apt_calls;
};

TEST(InstallDeps, InstallsWhatIsMissingAndShowsApt) {
    const Machine machines[] = {
        {"all present", true, "1000", false, 0, 0, "", "", ""},
        {"root", false, "0", false, 0, 0, "install-deps: installing: build-essential cmake", "",
         "update -q\ninstall -y\n"},
        {"a user with sudo", false, "1000", true, 0, 0, "install-deps: installing: build-essential", "",
         "sudo update -q\nsudo install -y\n"},
        {"apt fails: its error shows", false, "0", false, 100, 100, "install-deps: installing:", "E: no network\n",
         "update -q\n"},
    };
    for (const Machine& m : machines) {
        SCOPED_TRACE(m.what);
        TempDirectory dir;
        write_tool(dir, "dpkg-query", m.installed ? "echo 'install ok installed'" : "exit 1");
        // Without this file the script finds no sudo at all, whatever the host has installed.
        if (m.have_sudo) write_tool(dir, "sudo", "export SUDO_MARK='sudo '\nexec \"$@\"");
        ProcessRun run = run_script(dir, m.uid, m.apt_status);
        EXPECT_EQ(run.status, m.status);
        EXPECT_EQ(run.out.substr(0, m.out_start.size()), m.out_start) << run.out;
        // An empty out_start matches any output in the check above, so this one makes "all
        // present" demand silence.
        EXPECT_EQ(run.out.empty(), m.out_start.empty()) << run.out;
        EXPECT_EQ(run.err, m.err);
        // A file that was never created reads as empty, so "" means apt-get was not called.
        EXPECT_EQ(dir.read("apt-calls"), m.apt_calls);
    }
}

TEST(InstallDeps, WithoutRootOrSudoPrintsTheOneCommand) {
    TempDirectory dir;
    // The third argument is the package name. For python3 and nasm this prints nothing yet still
    // exits with 0, so here only the absent text marks a package as missing, unlike the exit 1
    // used in the table test.
    write_tool(dir, "dpkg-query", "[ \"$3\" = python3 ] || [ \"$3\" = nasm ] || echo 'install ok installed'");
    ProcessRun run = run_script(dir, "1000", 0);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "install-deps: missing packages: python3 nasm\n"
              "install-deps: not root and no sudo; as root, run:\n"
              "  apt-get install -y python3 nasm\n");
    EXPECT_EQ(dir.read("apt-calls"), "");
}

}  // namespace
