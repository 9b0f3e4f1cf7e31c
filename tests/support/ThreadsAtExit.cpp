// Linked into every test program: it ends with no thread but its own. LeakSanitizer stops every
// thread at exit to scan it, and a thread still at work then (an audio engine reaching a closed
// loopback address) has crashed its tracer and turned a passed run red. Registered before main(),
// the check runs after main() has returned and the static objects have gone, just before the leak
// check: it waits for the threads on their way out, and fails the program, naming them, when some
// stay.

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

struct Thread {
    long id = 0;
    std::string name;
};

// GLib's own workers, which it starts once for a process (QtKeychain's secret service and the
// network monitor use GLib) and never ends: they wait idle in poll(), where the leak check stops
// them without harm.
bool isGLibWorker(const std::string &name)
{
    return name == "gmain" || name == "gdbus";
}

std::vector<Thread> otherThreads()
{
    std::vector<Thread> threads;
    const long self = syscall(SYS_gettid);
    DIR *tasks = opendir("/proc/self/task");
    if (!tasks)
        return threads;
    while (const dirent *entry = readdir(tasks)) {
        char *end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        if (id <= 0 || *end != '\0' || id == self)
            continue;
        Thread thread{id, "?"};
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%ld/comm", id);
        if (FILE *comm = std::fopen(path, "r")) {
            char name[64] = {};
            if (std::fgets(name, sizeof name, comm)) {
                name[std::strcspn(name, "\n")] = '\0';
                thread.name = name;
            }
            std::fclose(comm);
        }
        if (!isGLibWorker(thread.name))
            threads.push_back(thread);
    }
    closedir(tasks);
    return threads;
}

// Whether LeakSanitizer checks at exit: built with AddressSanitizer and not told otherwise (the web
// engine's child, whose engine leaves threads of its own, runs without it).
bool leakCheckRuns()
{
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool sanitized = true;
#elif defined(__has_feature)
    constexpr bool sanitized = __has_feature(address_sanitizer);
#else
    constexpr bool sanitized = false;
#endif
    const char *options = std::getenv("ASAN_OPTIONS");
    const std::string text = options ? options : "";
    const std::string::size_type at = text.rfind("detect_leaks=");
    return sanitized && (at == std::string::npos || text.compare(at + 13, 1, "0") != 0);
}

void checkThreadsAtExit()
{
    if (!leakCheckRuns())
        return;
    // A thread that was joined can linger in /proc for a moment, and one that ends on its own needs
    // its turn on a busy machine: only one still there after a long while is a fault.
    std::vector<Thread> threads = otherThreads();
    for (int round = 0; !threads.empty() && round < 1000; ++round) {
        const timespec pause{0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
        threads = otherThreads();
    }
    if (threads.empty())
        return;
    std::string names;
    for (const Thread &thread : threads)
        names += " " + std::to_string(thread.id) + " (" + thread.name + ")";
    std::fprintf(stderr,
                 "FAIL!  : %zu thread(s) still running when the program ended:%s. End what the test started "
                 "(players, pools, engines) before main() returns.\n",
                 threads.size(), names.c_str());
    std::fflush(stderr);
    _exit(1);
}

[[maybe_unused]] const bool registered = std::atexit(checkThreadsAtExit) == 0;

} // namespace
