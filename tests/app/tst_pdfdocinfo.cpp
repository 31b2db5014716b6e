/*
 * Checks how PdfDocInfo hands out request ids, copies its fields and turns its permission word
 * into ten yes/no rights, and which values a new PdfHistoryConfig starts with. Qt Test runs the
 * slots in the order they are declared, and the request id case depends on that because it expects
 * the first numbers of a counter shared by the process. The rights are checked from a table:
 * permissions_data() supplies a word with the expected answers, and permissions() runs once per
 * row on a fresh record.
 */
#include "app/pdfcommon.h"
#include "app/pdfdocinfo.h"
#include "config/pdfhistoryconfig.h"
#include "support/testmain.h"

#include <QtTest>

class tst_PdfDocInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Must stay the first slot: it expects ids 1 and 2, so a PdfDocInfo default-constructed
    // earlier in the process would shift both numbers.
    void requestIdsAreDrawnAtConstructionOnly()
    {
        const PdfDocInfo first;
        const PdfDocInfo second;
        QCOMPARE(first.requestId, 1);
        QCOMPARE(second.requestId, 2);

        PdfDocInfo copy(first);
        QCOMPARE(copy.requestId, 1);
        // Default construction gives this object an id of its own first; the assignment has to
        // replace it with the 2 taken from second.
        PdfDocInfo assigned;
        assigned = second;
        QCOMPARE(assigned.requestId, 2);
        PdfDocInfo viaCopyData;
        viaCopyData.copyData(first);
        QCOMPARE(viaCopyData.requestId, 1);
    }

    void copyDataCopiesEveryField()
    {
        // The three strings differ from one another, so a copy that mixed up the path and the two
        // passwords would fail the comparisons below.
        PdfDocInfo source;
        source.filePath = QStringLiteral("/a.pdf");
        source.openPassword = QStringLiteral("open");
        source.permissionPassword = QStringLiteral("owner");
        source.pageCount = 7;
        source.infoMap.insert(PdfDocInfo::Title, QStringLiteral("Title"));
        source.lockState = kLockStateLocked;
        source.fileVersion = 17;
        source.permissions = 0x804;
        source.fullAccess = true;
        PdfDocInfo target;
        target.copyData(source);
        QCOMPARE(target.filePath, source.filePath);
        QCOMPARE(target.openPassword, source.openPassword);
        QCOMPARE(target.permissionPassword, source.permissionPassword);
        QCOMPARE(target.pageCount, 7);
        QCOMPARE(target.infoMap, source.infoMap);
        QCOMPARE(target.lockState, source.lockState);
        QCOMPARE(target.fileVersion, 17.0f);
        QCOMPARE(target.permissions, quint32(0x804));
        QVERIFY(target.fullAccess);
        // The maps are independent after a change on either side.
        target.infoMap.insert(PdfDocInfo::Author, QStringLiteral("me"));
        QVERIFY(!source.infoMap.contains(PdfDocInfo::Author));
    }

    // Each row pairs a permission word with ten answers, in the order named beside the second
    // column. Several rights hang on more than one bit, so the rows try bits both alone and
    // combined.
    void permissions_data()
    {
        QTest::addColumn<quint32>("word");
        // print, highPrint, edit, copy, annot, form, signature, access, assemble, extract
        QTest::addColumn<QList<bool>>("granted");
        QTest::newRow("none") << quint32(0)
                              << QList<bool>{false, false, false, false, false, false, false, false, false, false};
        // Bit 0x8 reaches beyond editing: it also grants form filling and assembling, but not
        // signing.
        QTest::newRow("modify only") << quint32(0x8)
                                     << QList<bool>{false, false, true, false, false, true, false, false, true, false};
        // 0x804 is 0x800 + 0x4. High-quality printing needs both bits, as the next row shows by
        // leaving out 0x4.
        QTest::newRow("print and high print")
            << quint32(0x804) << QList<bool>{true, true, false, false, false, false, false, false, false, false};
        QTest::newRow("high print bit alone")
            << quint32(0x800) << QList<bool>{false, false, false, false, false, false, false, false, false, false};
        // 0x20 brings form filling and signing along with annotating, while 0x100 below gives
        // those two without annotating.
        QTest::newRow("annotate") << quint32(0x20)
                                  << QList<bool>{false, false, false, false, true, true, true, false, false, false};
        QTest::newRow("fill form") << quint32(0x100)
                                   << QList<bool>{false, false, false, false, false, true, true, false, false, false};
        QTest::newRow("copy and accessibility")
            << quint32(0x210) << QList<bool>{false, false, false, true, false, false, false, true, false, false};
        // Extraction makes an unprotected copy: one right withheld (here printing) refuses it.
        QTest::newRow("all but print") << quint32(0xF38)
                                       << QList<bool>{false, false, true, true, true, true, true, true, true, false};
        // 0xF3C is the previous word plus the print bit 0x4. That one bit turns on print, high
        // print (0x800 was already set) and page extraction.
        QTest::newRow("every right") << quint32(0xF3C)
                                     << QList<bool>{true, true, true, true, true, true, true, true, true, true};
        // The bits the format reserves grant nothing; a file that allows everything sets all the others.
        QTest::newRow("reserved bits") << quint32(0x3)
                                       << QList<bool>{false, false, false, false, false, false, false, false, false, false};
        QTest::newRow("everything allowed")
            << quint32(0xFFFFFFFC) << QList<bool>{true, true, true, true, true, true, true, true, true, true};
        // 0x400 grants assembling without editing; the opposite does not hold, since 0x8 alone
        // grants both.
        QTest::newRow("assemble") << quint32(0x400)
                                  << QList<bool>{false, false, false, false, false, false, false, false, true, false};
    }

    void permissions()
    {
        QFETCH(quint32, word);
        QFETCH(QList<bool>, granted);
        PdfDocInfo info;
        info.permissions = word;
        // The calls must keep the column order of the table, because the two lists are compared
        // position by position.
        const QList<bool> actual{info.isPrintPermission(),     info.isHighPrintPermission(),
                                 info.isEditPermission(),      info.isCopyTextPermission(),
                                 info.isAnnotPermission(),     info.isFormPermission(),
                                 info.isSignaturePermission(), info.isCopyAccessTextPermission(),
                                 info.isAssemblePermission(),  info.isExtractPagePermission()};
        QCOMPARE(actual, granted);
        // Full access is a separate flag: it stays false even for the rows whose word grants all
        // ten rights.
        QVERIFY(!info.fullAccess);
    }

    // Clearing takes 0x408 to 0x8 and setting takes 0x4 to 0x404, so the neighbouring bits survive
    // both ways. After clearing, the getter can still answer true, because it also accepts 0x8.
    void setAssemblePermissionTouchesOnlyItsBit()
    {
        PdfDocInfo info;
        info.permissions = 0x408;
        info.setAssemblePermission(false);
        QCOMPARE(info.permissions, quint32(0x8));
        QVERIFY(info.isAssemblePermission()); // 0x8 still grants it
        info.permissions = 0x4;
        info.setAssemblePermission(true);
        QCOMPARE(info.permissions, quint32(0x404));
    }

    // A new record already owns a usable docInfo, so it can be read without a null check. The time
    // and image path start as null values, and fileFlags starts at -1 rather than 0.
    void historyRecordDefaults()
    {
        PdfHistoryConfig record;
        QVERIFY(record.docInfo);
        QCOMPARE(record.changeMask, 0x20);
        QCOMPARE(record.fileFlags, -1);
        QVERIFY(record.openTime.isNull());
        QVERIFY(record.imagePath.isNull());
        QCOMPARE(record.viewRect, QRectF(0, 0, 0, 0));
        QCOMPARE(record.scale, 0.0);
    }
};

VYX_TEST_GUILESS_MAIN(tst_PdfDocInfo)
#include "tst_pdfdocinfo.moc"
