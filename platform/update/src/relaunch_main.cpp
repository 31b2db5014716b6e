// relaunch PID PROGRAM_DIR NEW_DIR PROGRAM_NAME
// Waits until process PID has ended, puts NEW_DIR in the place of PROGRAM_DIR by two renames (the first undone when
// the second fails), starts PROGRAM_DIR/PROGRAM_NAME and removes the old folder and NEW_DIR's staging folder. The
// staging folder goes whatever the outcome, so a failed try leaves nothing behind.
// Exit status: 0 done, 1 bad arguments or the program never ended, 2 the old folder could not be moved, 3 the new
// folder could not be moved (the old one is back in place), 4 the new program could not be started, 5 NEW_DIR is
// gone (the install was withdrawn) and the program folder is left as it is.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/types.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool running(pid_t pid)
{
    return kill(pid, 0) == 0 || errno == EPERM;
}

bool waitForExit(pid_t pid)
{
    // The program quits right after starting this tool; allow it ten minutes to save and close.
    const timespec step{0, 100 * 1000 * 1000};
    for (int i = 0; i < 6000; ++i) {
        if (!running(pid))
            return true;
        nanosleep(&step, nullptr);
    }
    return false;
}

bool start(const std::string &folder, const std::string &program)
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        setsid();
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        const std::string path = folder + "/" + program;
        execl(path.c_str(), path.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5)
        return 1;
    const pid_t pid = pid_t(std::atol(argv[1]));
    const fs::path programDir = argv[2];
    const fs::path newDir = argv[3];
    const std::string programName = argv[4];
    if (pid <= 0)
        return 1;
    const fs::path staging = newDir.parent_path();
    std::error_code error;
    // Only a folder named as the installer names its staging folders is ever removed.
    const bool ownStaging =
        staging.parent_path() == programDir.parent_path() &&
        staging.filename().string().rfind("." + programDir.filename().string() + ".update-", 0) == 0;
    auto giveUp = [&staging, ownStaging](int code) {
        std::error_code ignored;
        if (ownStaging)
            fs::remove_all(staging, ignored);
        return code;
    };
    if (!waitForExit(pid))
        return giveUp(1);
    std::signal(SIGCHLD, SIG_IGN); // the started program is not waited for

    // The program withdraws an install it could not quit for by removing the staging folder.
    if (!fs::is_directory(fs::symlink_status(newDir, error)))
        return giveUp(5);
    const fs::path backup = programDir.string() + ".old-" + std::to_string(getpid());
    fs::rename(programDir, backup, error);
    if (error) {
        std::fprintf(stderr, "relaunch: cannot move the old folder: %s\n", error.message().c_str());
        return giveUp(2);
    }
    fs::rename(newDir, programDir, error);
    if (error) {
        std::fprintf(stderr, "relaunch: cannot move the new folder: %s\n", error.message().c_str());
        std::error_code undo;
        fs::rename(backup, programDir, undo);
        return giveUp(3);
    }
    const bool started = start(programDir.string(), programName);
    fs::remove_all(backup, error);
    if (ownStaging)
        fs::remove(staging, error);
    return started ? 0 : 4;
}
