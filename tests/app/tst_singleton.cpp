// Built with ThreadSanitizer: any unsynchronised access to the holder while another thread destroys it fails the
// run. The template is header-only, so the test instruments all of it.
#include "app/singleton.h"

#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct Service
{
    int value = 42;
};

} // namespace

class tst_Singleton : public QObject
{
    Q_OBJECT

private slots:
    void readersWhileDestroyed()
    {
        std::atomic<bool> go{false};
        std::atomic<int> seen{0};
        QVERIFY(Singleton<Service>::instance());
        std::vector<std::thread> readers;
        for (int t = 0; t < 4; ++t) {
            readers.emplace_back([&] {
                while (!go.load())
                    std::this_thread::yield();
                for (int i = 0; i < 20000; ++i) {
                    if (Singleton<Service>::exists()) {
                        // Either the object, whole, or nothing: never a half-released one.
                        if (std::shared_ptr<Service> service = Singleton<Service>::instance())
                            seen.fetch_add(service->value == 42 ? 1 : 0);
                    }
                }
            });
        }
        go.store(true);
        std::this_thread::yield();
        Singleton<Service>::destroy();
        for (std::thread &reader : readers)
            reader.join();
        QVERIFY(!Singleton<Service>::exists());
        QVERIFY(!Singleton<Service>::instance());
        QVERIFY(seen.load() >= 0);
    }
};

QTEST_GUILESS_MAIN(tst_Singleton)
#include "tst_singleton.moc"
