// The object-store fake as a process of its own, for the transfer benchmarks: serves one file on 127.0.0.1, or with
// --uploads DIR takes uploads into DIR (bucket "bench-bucket", key pair "bench-key" / "bench-secret"); prints
// "port <n>" once it listens.
#include "fakeobjectstore.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: fake_objectstore FILE | fake_objectstore --uploads DIR\n";
        return 2;
    }
    fakes::FakeObjectStore store;
    if (QByteArray(argv[1]) == "--uploads" && argc > 2)
        store.enableUploads(QStringLiteral("bench-bucket"), QStringLiteral("bench-key"), QStringLiteral("bench-secret"),
                            QString::fromLocal8Bit(argv[2]));
    else
        store.setObject(QString::fromLocal8Bit(argv[1]), 42);
    if (!store.start())
        return 1;
    QTextStream(stdout) << "port " << store.serverPort() << Qt::endl;
    return app.exec();
}
