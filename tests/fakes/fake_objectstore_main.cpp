// The object-store fake as a process of its own, for the download benchmark: serves one file on 127.0.0.1 and
// prints "port <n>" once it listens.
#include "fakeobjectstore.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: fake_objectstore FILE\n";
        return 2;
    }
    fakes::FakeObjectStore store;
    store.setObject(QString::fromLocal8Bit(argv[1]), 42);
    if (!store.start())
        return 1;
    QTextStream(stdout) << "port " << store.serverPort() << Qt::endl;
    return app.exec();
}
