/*
 * Loads libEGaPlugin.so and drives it through EGaInterface against an HTTP server that runs inside
 * the test itself. One plug-in object, loaded in initTestCase, serves all the tests, so each test
 * calls init again to point it at its own collector. Events travel from send over a real local
 * connection into the collector's list of bodies, which the tests then inspect. Requests are
 * handled by the test thread's event loop, so the tests have to wait with QTRY_COMPARE rather than
 * look at the list straight after send.
 */
#include <plugins/egainterface.h>

#include "support/testmain.h"
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPluginLoader>
#include <QStandardPaths>
#include <QTest>

// A collector on 127.0.0.1 that keeps the body of every POST to /collect.
class FakeCollector
{
public:
    FakeCollector()
    {
        // The handler captures this, so the collector has to stay at one address while the server
        // runs.
        m_server.route(QStringLiteral("/collect"), QHttpServerRequest::Method::Post,
                       [this](const QHttpServerRequest &request) {
                           // Runs on the thread that also reads the list, from its event loop,
                           // which is why no lock is needed.
                           bodies.append(request.body());
                           return QHttpServerResponse(QHttpServerResponder::StatusCode::NoContent);
                       });
        // Port 0 lets the system pick a free port, so parallel test runs do not collide; address()
        // builds its URL from the number returned here.
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // Declared before the server, so it is destroyed after it and the handler cannot append to a
    // dead list.
    QList<QByteArray> bodies;

private:
    QHttpServer m_server;
    quint16 m_port = 0;
};

class tst_EGaPlugin : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void postsOneJsonLinePerEvent();
    void withoutAddressNothingLeaves_data();
    void withoutAddressNothingLeaves();

private:
    static GaEventInfo event(const QString &category, const QString &action, const QList<QString> &labels);
    EGaInterface *m_plugin = nullptr;
};

void tst_EGaPlugin::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QPluginLoader loader(QStringLiteral(PLUGIN_DIR "/libEGaPlugin.so"));
    // The loader is local, but its destructor does not unload the library, so the pointer stays
    // valid for the later tests. The cast gives null both when loading fails and when the object
    // lacks the interface.
    m_plugin = qobject_cast<EGaInterface *>(loader.instance());
    QVERIFY2(m_plugin, qPrintable(loader.errorString()));
}

GaEventInfo tst_EGaPlugin::event(const QString &category, const QString &action, const QList<QString> &labels)
{
    GaEventInfo info;
    info.productId = QStringLiteral("2804");
    info.category = category;
    info.action = action;
    info.labels = labels;
    info.dimensions = QStringLiteral("&cd1=1.1.0&cd3=2804");
    return info;
}

void tst_EGaPlugin::postsOneJsonLinePerEvent()
{
    FakeCollector collector;
    QVERIFY(m_plugin->init(QStringLiteral("G-AB12CD34EF"), QStringLiteral("Corvandell PDF"),
                           QStringLiteral("1.1.0.237"), QString(), QString(), collector.address(), QString()));
    // One null label, not an empty list: it has to arrive as an array holding one empty string,
    // which is checked further down.
    QVERIFY(m_plugin->send(event(QStringLiteral("HomePage"), QStringLiteral("Open"), {QString()}), false));
    QVERIFY(m_plugin->send(
        event(QStringLiteral("Device"), QStringLiteral("ScreenResolution"),
              {QStringLiteral("1440_900"), QStringLiteral("1920_1080")}),
        false));
    QTRY_COMPARE(collector.bodies.size(), 2);

    QList<QJsonObject> lines;
    for (const QByteArray &body : std::as_const(collector.bodies)) {
        // Together with the count below, this pins the format to exactly one line per post: a
        // single newline, and that one at the very end.
        QVERIFY(body.endsWith('\n'));
        QCOMPARE(body.count('\n'), 1);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(body, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        lines.append(document.object());
    }
    // Two posts may arrive in either order over two connections.
    std::sort(lines.begin(), lines.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value(QStringLiteral("category")).toString() < b.value(QStringLiteral("category")).toString();
    });
    // After the sort "Device" comes before "HomePage", so index 0 is the event sent second and
    // index 1 the one sent first.
    QCOMPARE(lines.at(0).value(QStringLiteral("category")).toString(), QStringLiteral("Device"));
    QCOMPARE(lines.at(0).value(QStringLiteral("labels")).toArray(),
             (QJsonArray{QStringLiteral("1440_900"), QStringLiteral("1920_1080")}));
    QCOMPARE(lines.at(1).value(QStringLiteral("action")).toString(), QStringLiteral("Open"));
    QCOMPARE(lines.at(1).value(QStringLiteral("labels")).toArray(), QJsonArray{QString()});
    QCOMPARE(lines.at(1).value(QStringLiteral("measurementId")).toString(), QStringLiteral("G-AB12CD34EF"));
    QCOMPARE(lines.at(1).value(QStringLiteral("version")).toString(), QStringLiteral("1.1.0.237"));
    QCOMPARE(lines.at(1).value(QStringLiteral("productId")).toString(), QStringLiteral("2804"));
}

void tst_EGaPlugin::withoutAddressNothingLeaves_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("empty") << QString();
    QTest::newRow("no scheme") << QStringLiteral("127.0.0.1");
    QTest::newRow("other scheme") << QStringLiteral("ftp://127.0.0.1/");
    QTest::newRow("plain http to another machine") << QStringLiteral("http://collector.example");
}

void tst_EGaPlugin::withoutAddressNothingLeaves()
{
    QFETCH(QString, address);
    FakeCollector collector;
    // An expected message that does not appear fails the test, so this also demands the warning.
    // The empty address is left out because no warning is expected for it.
    if (!address.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not an https")));
    QVERIFY(!m_plugin->init(QStringLiteral("G-AB12CD34EF"), QStringLiteral("Corvandell PDF"),
                            QStringLiteral("1.1.0.237"), QString(), QString(), address, QString()));
    // The plug-in object is shared, so an earlier test or row may have set a working address; the
    // false result shows that a refused init does not leave the old one in use.
    QVERIFY(!m_plugin->send(event(QStringLiteral("Dropped"), QStringLiteral("Open"), {}), false));

    // A marker sent once an address is set proves the collector works; the dropped event never follows it.
    QVERIFY(m_plugin->init(QString(), QString(), QString(), QString(), QString(), collector.address(), QString()));
    QVERIFY(m_plugin->send(event(QStringLiteral("Marker"), QStringLiteral("Open"), {}), false));
    QTRY_COMPARE(collector.bodies.size(), 1);
    QVERIFY(collector.bodies.first().contains("\"Marker\""));
}

VYX_TEST_GUILESS_MAIN(tst_EGaPlugin)
#include "tst_egaplugin.moc"
