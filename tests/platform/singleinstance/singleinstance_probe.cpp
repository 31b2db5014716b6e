// A second process for the single-instance tests.
//   probe <key> [message]: joins the instance named by key, prints "primary" or "secondary", and as a secondary
//                          sends the message (when given) to the primary.
//   probe foreign <path>:  (run as root) serves the socket path as another user: binds it, drops to the user
//                          "nobody" before listening, prints "listening", takes one connection and prints
//                          "received <bytes>" once the client has gone.
#include <singleinstance/instanceguard.h>

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

int serveAsAnotherUser(const QString &path)
{
    QTextStream out(stdout);
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (native.size() >= int(sizeof(address.sun_path)))
        return 2;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ::unlink(native.constData());
    if (server < 0 || ::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
        return 2;
    // The listener's credentials, which a client reads with SO_PEERCRED, are those at listen().
    if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::listen(server, 4) != 0)
        return 2;
    out << "listening" << Qt::endl;

    pollfd waitFor = {server, POLLIN, 0};
    if (::poll(&waitFor, 1, 10000) != 1)
        return 3;
    const int client = ::accept(server, nullptr, nullptr);
    if (client < 0)
        return 3;
    qint64 received = 0;
    char buffer[256];
    for (;;) {
        pollfd readable = {client, POLLIN, 0};
        if (::poll(&readable, 1, 5000) != 1)
            break;
        const ssize_t n = ::read(client, buffer, sizeof(buffer));
        if (n <= 0)
            break;
        received += n;
    }
    out << "received " << received << Qt::endl;
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    if (args.at(1) == QLatin1String("foreign"))
        return args.size() < 3 ? 2 : serveAsAnotherUser(args.at(2));
    InstanceGuard guard(args.at(1), InstanceGuard::AllowSecondary | InstanceGuard::SecondaryNotification, 1000);
    QTextStream out(stdout);
    out << (guard.isPrimary() ? "primary" : "secondary") << Qt::endl;
    if (!guard.isPrimary() && args.size() >= 3)
        return guard.sendMessage(args.at(2).toUtf8()) ? 0 : 1;
    return 0;
}
