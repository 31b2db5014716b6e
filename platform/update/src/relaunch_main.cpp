// relaunch PID PROGRAM_DIR NEW_DIR PROGRAM_NAME
// Waits until process PID has ended, puts NEW_DIR in the place of PROGRAM_DIR by two renames (the first undone when
// the second fails), starts PROGRAM_DIR/PROGRAM_NAME and removes the old folder and NEW_DIR's empty staging folder.
// Exit status: 0 done, 1 bad arguments or the program never ended, 2 the old folder could not be moved, 3 the new
// folder could not be moved (the old one is back in place), 4 the new program could not be started.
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
    if (pid <= 0 || !waitForExit(pid))
        return 1;
    std::signal(SIGCHLD, SIG_IGN); // the started program is not waited for

    const fs::path backup = programDir.string() + ".old-" + std::to_string(getpid());
    std::error_code error;
    fs::rename(programDir, backup, error);
    if (error) {
        std::fprintf(stderr, "relaunch: cannot move the old folder: %s\n", error.message().c_str());
        return 2;
    }
    fs::rename(newDir, programDir, error);
    if (error) {
        std::fprintf(stderr, "relaunch: cannot move the new folder: %s\n", error.message().c_str());
        std::error_code undo;
        fs::rename(backup, programDir, undo);
        return 3;
    }
    const bool started = start(programDir.string(), programName);
    fs::remove_all(backup, error);
    fs::remove(newDir.parent_path(), error);
    return started ? 0 : 4;
}
