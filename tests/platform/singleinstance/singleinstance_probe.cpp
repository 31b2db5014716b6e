// A second process for the single-instance tests: joins the instance named by argv[1], prints "primary" or
// "secondary", and as a secondary sends argv[2] (when given) to the primary.
#include <singleinstance/instanceguard.h>

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    InstanceGuard guard(args.at(1), InstanceGuard::AllowSecondary | InstanceGuard::SecondaryNotification, 1000);
    QTextStream out(stdout);
    out << (guard.isPrimary() ? "primary" : "secondary") << Qt::endl;
    if (!guard.isPrimary() && args.size() >= 3)
        return guard.sendMessage(args.at(2).toUtf8()) ? 0 : 1;
    return 0;
}
