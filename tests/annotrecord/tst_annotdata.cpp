/*
 * Checks that annotation records behave as values: fresh ones get distinct names, copies get a
 * popup of their own but share the engine handle, and default-built ones start with fixed field
 * values. The defaults test is table-driven: defaults_data() builds one record per row, and
 * defaults() compares it through the base type before casting to a concrete type for its extra
 * fields. The tests share no state, so their order does not matter.
 */
#include "annotrecord/annotdata.h"
#include "support/testmain.h"

#include <QtTest>

class tst_AnnotData : public QObject
{
    Q_OBJECT

private slots:
    void freshRecordsHaveTheirOwnNames();
    void copyOwnsItsPopup();
    void copyKeepsTheEngineHandle();
    void defaults_data();
    void defaults();
};

void tst_AnnotData::freshRecordsHaveTheirOwnNames()
{
    const vyx::AnnotData first;
    const vyx::AnnotData second;
    QVERIFY(first.name != second.name);
    // A text that does not parse gives the null UUID, whose text differs from the name, so the
    // round trip holds only for a well-formed name in Qt's own braced form.
    QVERIFY(QUuid::fromString(first.name).toString(QUuid::WithBraces) == first.name);
    QVERIFY(first.name.startsWith(QLatin1Char('{')));
    // Not a strict comparison, as both records can be made within the same clock tick.
    QVERIFY(second.createTime >= first.createTime);
    // Two separate clock readings could differ by a millisecond and break this equality now and
    // then.
    QCOMPARE(first.modifyTime, first.createTime);
    QVERIFY(!first.popup);
}

void tst_AnnotData::copyOwnsItsPopup()
{
    vyx::AnnotChars source;
    source.popup = QSharedPointer<vyx::AnnotPopup>::create();
    source.popup->position = QPointF(10, 20);
    source.charRects = {QRectF(1, 2, 3, 4)};
    vyx::AnnotChars copy(source);
    // Were the pointer merely copied, source would now read (300, 400) as well.
    copy.popup->position = QPointF(300, 400);
    QCOMPARE(source.popup->position, QPointF(10, 20));
    QCOMPARE(copy.charRects, source.charRects);
    // Assignment is a separate path from the copy constructor, so it needs its own check.
    vyx::AnnotChars assigned;
    assigned = source;
    assigned.popup->size = QSizeF(1, 1);
    // The size was never set on source, so 280 x 200 is the popup's default; a shared popup would
    // show 1 x 1.
    QCOMPARE(source.popup->size, QSizeF(280, 200));
}

void tst_AnnotData::copyKeepsTheEngineHandle()
{
    // Only the address matters: the test compares the handle and never reads through it.
    int engineAnnot = 0;
    vyx::AnnotSticker source;
    source.handle = &engineAnnot;
    source.imagePath = QStringLiteral("/tmp/a.png");
    const vyx::AnnotSticker copy(source);
    QCOMPARE(copy.handle, source.handle);
    // A copy keeps the name, while a default-built record gets a new one.
    QCOMPARE(copy.name, source.name);
    QCOMPARE(copy.imagePath, source.imagePath);
}

void tst_AnnotData::defaults_data()
{
    // QTest matches a cell to its column by exact type, which is why the rows convert derived
    // pointers to the base pointer and enum values to int.
    QTest::addColumn<QSharedPointer<vyx::AnnotData>>("record");
    QTest::addColumn<int>("type");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QColor>("fill");
    // QColor() is an invalid colour, which differs from black, so these rows demand that no colour
    // is set.
    QTest::newRow("base") << QSharedPointer<vyx::AnnotData>::create() << int(vyx::AnnotNone) << QRectF() << QColor()
                          << QColor();
    QTest::newRow("markup") << QSharedPointer<vyx::AnnotData>(QSharedPointer<vyx::AnnotChars>::create())
                            << int(vyx::AnnotHighlight) << QRectF() << QColor() << QColor();
    QTest::newRow("text box") << QSharedPointer<vyx::AnnotData>(QSharedPointer<vyx::AnnotTextBoxData>::create())
                              << int(vyx::AnnotTextbox) << QRectF(0, 0, 220, 36) << QColor(0xF0, 0x96, 0x28)
                              << QColor(Qt::white);
    QTest::newRow("sticker") << QSharedPointer<vyx::AnnotData>(QSharedPointer<vyx::AnnotSticker>::create())
                             << int(vyx::AnnotStickerType) << QRectF(0, 0, 64, 64) << QColor() << QColor();
    QTest::newRow("note") << QSharedPointer<vyx::AnnotData>(QSharedPointer<vyx::AnnotText>::create())
                          << int(vyx::AnnotTextType) << QRectF() << QColor() << QColor();
    QTest::newRow("rectangle") << QSharedPointer<vyx::AnnotData>(QSharedPointer<vyx::AnnotRect>::create())
                               << int(vyx::AnnotRectangle) << QRectF() << QColor() << QColor();
    QTest::newRow("oval") << QSharedPointer<vyx::AnnotData>(QSharedPointer<vyx::AnnotCircle>::create())
                          << int(vyx::AnnotOval) << QRectF() << QColor() << QColor();
    QTest::newRow("polygon") << QSharedPointer<vyx::AnnotData>(QSharedPointer<vyx::AnnotPolygon>::create())
                             << int(vyx::AnnotPolygonType) << QRectF() << QColor() << QColor();
    QTest::newRow("polyline") << QSharedPointer<vyx::AnnotData>(QSharedPointer<vyx::AnnotPolyline>::create())
                              << int(vyx::AnnotPolylineType) << QRectF() << QColor() << QColor();
}

void tst_AnnotData::defaults()
{
    QFETCH(QSharedPointer<vyx::AnnotData>, record);
    QFETCH(int, type);
    QFETCH(QRectF, rect);
    QFETCH(QColor, color);
    QFETCH(QColor, fill);
    QCOMPARE(int(record->type), type);
    QCOMPARE(record->rect, rect);
    QCOMPARE(record->color, color);
    QCOMPARE(record->fillColor, fill);
    QCOMPARE(record->opacity, 1.0);
    QCOMPARE(record->pageIndex, 0);
    QVERIFY(!record->handle);
    if (type == vyx::AnnotTextbox) {
        // The static cast is valid only because the rows pair this type value with this class; a
        // new row has to keep that pairing.
        auto box = record.staticCast<vyx::AnnotTextBoxData>();
        QCOMPARE(box->textColor, QColor(Qt::black));
        QCOMPARE(box->font.pointSize(), 16);
        QCOMPARE(box->borderWidth, 1.0);
        QCOMPARE(box->styleValue, 1);
        QCOMPARE(box->borderStyle, 1);
    } else if (type == vyx::AnnotStickerType) {
        auto sticker = record.staticCast<vyx::AnnotSticker>();
        QCOMPARE(sticker->imageOpacity, 1.0);
        QVERIFY(sticker->imagePath.isEmpty());
    } else if (type == vyx::AnnotHighlight) {
        // QCOMPARE allows doubles a relative error, which shrinks to nothing against 0.0, so only
        // zero passes.
        QCOMPARE(record.staticCast<vyx::AnnotChars>()->lineWidth, 0.0);
    }
}

VYX_TEST_GUILESS_MAIN(tst_AnnotData)
#include "tst_annotdata.moc"
