/*
 * Checks the RenderUtil helpers that hash a file path, report the DPI scale and turn page
 * rectangles into snapped ones. Each slot ending in _data fills a table, and Qt Test runs the slot
 * of the same name once per row, which reads its columns back with QFETCH. The slots share no
 * state, so rows and tests can run alone or in any order.
 */
#include <pagelayout/renderutil.h>

#include "support/testmain.h"
#include <QtTest>

class tst_RenderUtil : public QObject
{
    Q_OBJECT

private slots:
    void hashFilePath_data();
    void hashFilePath();
    void hashIsStableAndDistinct();
    void winDpiScale();
    void calcImageRect_data();
    void calcImageRect();
    void roundSnapsAndClips_data();
    void roundSnapsAndClips();
};

void tst_RenderUtil::hashFilePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("hash");
    QTest::newRow("empty") << QString() << QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
    QTest::newRow("ascii") << QStringLiteral("/home/a/b.pdf") << QString::fromLatin1(
        QCryptographicHash::hash("/home/a/b.pdf", QCryptographicHash::Md5).toHex());
    // Non-ASCII paths hash their UTF-8 bytes, not Latin-1 or UTF-16.
    QTest::newRow("utf8") << QStringLiteral("/tmp/\u00e9t\u00e9.pdf") << QString::fromLatin1(
        QCryptographicHash::hash(QByteArray("/tmp/\xc3\xa9t\xc3\xa9.pdf"), QCryptographicHash::Md5).toHex());
}

void tst_RenderUtil::hashFilePath()
{
    QFETCH(QString, path);
    QFETCH(QString, hash);
    const QString got = RenderUtil::hashFilePath(path);
    QCOMPARE(got, hash);
    QCOMPARE(got, got.toLower());
    QCOMPARE(got.size(), 32);
}

void tst_RenderUtil::hashIsStableAndDistinct()
{
    QCOMPARE(RenderUtil::hashFilePath(QStringLiteral("/a.pdf")), RenderUtil::hashFilePath(QStringLiteral("/a.pdf")));
    // The two paths differ only in letter case, so folding case before hashing would fail here.
    QVERIFY(RenderUtil::hashFilePath(QStringLiteral("/a.pdf")) != RenderUtil::hashFilePath(QStringLiteral("/A.pdf")));
}

void tst_RenderUtil::winDpiScale()
{
    const DpiScale s = RenderUtil::winDpiScale();
    QVERIFY(s.first > 0.0);
    QCOMPARE(s.first, s.second);
    // Relies on DpiScale converting implicitly to a double equal to its first component; the
    // equality check above makes the choice of component harmless.
    const double asFactor = RenderUtil::winDpiScale();
    QCOMPARE(asFactor, s.first);
    QCOMPARE(RenderUtil::winDpiScale() * 3, 3 * s.first);
}

void tst_RenderUtil::calcImageRect_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QRectF>("expected");
    QTest::newRow("whole page x2") << QRectF(0, 0, 100, 50) << 2.0 << QRectF(0, 0, 200, 100);
    // Edges 0.3 and 10.5 go down to 0 and up to 11, so the result covers the whole source area.
    QTest::newRow("fraction grows out") << QRectF(0.3, 0.3, 10.2, 10.2) << 1.0 << QRectF(0, 0, 11, 11);
    QTest::newRow("offset x1.5") << QRectF(10, 20, 30, 40) << 1.5 << QRectF(15, 30, 45, 60);
    // Zero width alone empties the result, and the (5, 5) offset is dropped too.
    QTest::newRow("empty") << QRectF(5, 5, 0, 10) << 1.0 << QRectF();
    QTest::newRow("zero scale") << QRectF(0, 0, 10, 10) << 0.0 << QRectF();
}

void tst_RenderUtil::calcImageRect()
{
    QFETCH(QRectF, rect);
    QFETCH(double, scale);
    QFETCH(QRectF, expected);
    QCOMPARE(RenderUtil::calcImageRect(rect, scale), expected);
}

void tst_RenderUtil::roundSnapsAndClips_data()
{
    QTest::addColumn<QRectF>("area");
    QTest::addColumn<QSizeF>("pageSize");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QRectF>("expected");
    QTest::newRow("inside") << QRectF(10.2, 10.2, 20, 20) << QSizeF(100, 100) << 1.0 << QRectF(10, 10, 21, 21);
    // Horizontally -20..180 is cut to 0..100, vertically 50..150 to 50..80, hence height 30.
    QTest::newRow("clipped to page") << QRectF(-20, 50, 200, 100) << QSizeF(100, 80) << 1.0
                                     << QRectF(0, 50, 100, 30);
    // Snapping happens in scaled units: 10.3..15.3 becomes 20.6..30.6, widens to 20..31, and
    // divides back to 10..15.5.
    QTest::newRow("half units at x2") << QRectF(10.3, 10.3, 5, 5) << QSizeF(100, 100) << 2.0
                                      << QRectF(10, 10, 5.5, 5.5);
    // The fractional page edge survives: rounding up after the clip would give 101 by 51, beyond
    // the page.
    QTest::newRow("page edge not whole") << QRectF(0, 0, 200, 200) << QSizeF(100.3, 50.7) << 1.0
                                         << QRectF(0, 0, 100.3, 50.7);
    QTest::newRow("outside page") << QRectF(200, 200, 10, 10) << QSizeF(100, 100) << 1.0 << QRectF();
}

void tst_RenderUtil::roundSnapsAndClips()
{
    QFETCH(QRectF, area);
    QFETCH(QSizeF, pageSize);
    QFETCH(double, scale);
    QFETCH(QRectF, expected);
    const QRectF got = RenderUtil::round(area, pageSize, scale);
    QCOMPARE(got, expected);
    // An empty result, as in the "outside page" row, has nothing to snap again.
    if (!got.isEmpty()) {
        // Snapping is stable: a snapped rectangle snaps to itself.
        QCOMPARE(RenderUtil::round(got, pageSize, scale), got);
    }
}

VYX_TEST_GUILESS_MAIN(tst_RenderUtil)
#include "tst_renderutil.moc"
