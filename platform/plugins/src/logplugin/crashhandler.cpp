#include "crashhandler.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace crashhandler {
namespace {

// Everything the handler touches is prepared beforehand: it may run on a broken heap or an overflowed stack.
char g_dumpDir[1024];
char g_header[8192];
char g_altStack[64 * 1024];

const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void writeText(int fd, const char *text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t done = ::write(fd, text, left);
        if (done <= 0)
            return;
        text += done;
        left -= static_cast<size_t>(done);
    }
}

// Decimal or hexadecimal digits of value into buffer (at least 24 bytes); no locale, no allocation.
const char *formatNumber(unsigned long long value, unsigned base, char *buffer, size_t size)
{
    char *end = buffer + size - 1;
    *end = '\0';
    char *p = end;
    do {
        const unsigned digit = static_cast<unsigned>(value % base);
        *--p = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= base;
    } while (value != 0 && p > buffer);
    return p;
}

const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "?";
    }
}

void appendText(char *target, size_t size, const char *text)
{
    const size_t used = std::strlen(target);
    size_t i = 0;
    while (used + i + 1 < size && text[i] != '\0') {
        target[used + i] = text[i];
        ++i;
    }
    target[used + i] = '\0';
}

void onFatalSignal(int sig, siginfo_t *info, void *)
{
    char number[32];
    char path[sizeof(g_dumpDir) + 96];
    path[0] = '\0';
    appendText(path, sizeof(path), g_dumpDir);
    appendText(path, sizeof(path), "/crash-");
    appendText(path, sizeof(path), formatNumber(static_cast<unsigned long long>(::time(nullptr)), 10, number,
                                                sizeof(number)));
    appendText(path, sizeof(path), "-");
    appendText(path, sizeof(path), formatNumber(static_cast<unsigned long long>(::getpid()), 10, number,
                                                sizeof(number)));
    appendText(path, sizeof(path), kPendingSuffix);

    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        writeText(fd, g_header);
        writeText(fd, "signal: ");
        writeText(fd, formatNumber(static_cast<unsigned long long>(sig), 10, number, sizeof(number)));
        writeText(fd, " ");
        writeText(fd, signalName(sig));
        writeText(fd, "\naddress: 0x");
        writeText(fd, formatNumber(reinterpret_cast<unsigned long long>(info ? info->si_addr : nullptr), 16, number,
                                   sizeof(number)));
        writeText(fd, "\nthread: ");
        writeText(fd, formatNumber(static_cast<unsigned long long>(::syscall(SYS_gettid)), 10, number,
                                   sizeof(number)));
        char threadName[17] = {};
        if (::prctl(PR_GET_NAME, threadName, 0, 0, 0) == 0) {
            writeText(fd, " ");
            writeText(fd, threadName);
        }
        writeText(fd, "\nbacktrace:\n");
        void *frames[128];
        const int count = ::backtrace(frames, 128);
        ::backtrace_symbols_fd(frames, count, fd);
        writeText(fd, "end of report\n");
        ::fsync(fd);
        ::close(fd);
    }

    // Die of the same signal, so that the parent and the system see the real cause.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(sig, &fallback, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

} // namespace

bool install(const QByteArray &dumpDir, const QByteArray &header)
{
    if (dumpDir.isEmpty() || static_cast<size_t>(dumpDir.size()) >= sizeof(g_dumpDir)
        || static_cast<size_t>(header.size()) >= sizeof(g_header))
        return false;
    std::memcpy(g_dumpDir, dumpDir.constData(), static_cast<size_t>(dumpDir.size()) + 1);
    std::memcpy(g_header, header.constData(), static_cast<size_t>(header.size()) + 1);

    // The first backtrace() loads the unwinder, which allocates; do it now rather than in the handler.
    void *warmUp[4];
    ::backtrace(warmUp, 4);

    // An own stack lets the handler run after a stack overflow. Only the installing thread gets it; other threads
    // still report every other fault on their own stacks.
    stack_t stack = {};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof(g_altStack);
    ::sigaltstack(&stack, nullptr);

    struct sigaction action = {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    bool ok = true;
    for (const int sig : kSignals)
        ok = ::sigaction(sig, &action, nullptr) == 0 && ok;
    return ok;
}

} // namespace crashhandler
