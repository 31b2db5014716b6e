// Built with ThreadSanitizer: any unsynchronised access to the holder while another thread destroys it fails the
// run. The template is header-only, so the test instruments all of it. A plain program rather than a Qt Test: the
// test library's watchdog thread synchronises in uninstrumented code, which the sanitizer would report.
#include "app/singleton.h"

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

struct Service
{
    int value = 42;
};

int failures = 0;

void check(bool condition, const char *what)
{
    if (!condition) {
        std::printf("FAIL: %s\n", what);
        ++failures;
    }
}

void readersWhileDestroyed()
{
    std::atomic<bool> go{false};
    std::atomic<int> torn{0};
    check(static_cast<bool>(Singleton<Service>::instance()), "made on first use");
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < 20000; ++i) {
                if (Singleton<Service>::exists()) {
                    // Either the object, whole, or nothing: never a half-released one.
                    if (std::shared_ptr<Service> service = Singleton<Service>::instance())
                        torn.fetch_add(service->value == 42 ? 0 : 1);
                }
            }
        });
    }
    go.store(true);
    std::this_thread::yield();
    Singleton<Service>::destroy();
    for (std::thread &reader : readers)
        reader.join();
    check(torn.load() == 0, "readers saw the whole object");
    check(!Singleton<Service>::exists(), "gone after destroy");
    check(!Singleton<Service>::instance(), "never made again");
}

} // namespace

int main()
{
    readersWhileDestroyed();
    std::printf("%d passed, %d failed\n", failures ? 0 : 1, failures ? 1 : 0);
    return failures ? 1 : 0;
}
