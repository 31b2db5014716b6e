/*
 * Checks how HistoryConfig keeps one entry per document path in the "History" object of
 * historyFiles.json. Records go in through create(), save() and rename(), and the tests look at
 * the result from two sides: the raw JSON from entries() and the records that getConfig() or
 * getConfigList() return. A record's changeMask selects which keys a save writes, so most tests
 * set it on purpose. Signal spies show whether an entry was added, updated or evicted.
 */
#include "config/historyconfig.h"
#include "support/testmain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

namespace {

QString filePath()
{
    return AbstractConfig::configDir() + QStringLiteral("historyFiles.json");
}

// The result is keyed by the full document path. A missing file and an empty history both give an
// empty object, so tests that need to tell them apart check the file itself.
QJsonObject entries()
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("History")).toObject();
}

// Builds a record as for a newly opened document. Mask 0x51 is 0x40, 0x10 and 0x01 together, and
// its keys are listed in the "0x51 opened" row below. Without a time, openTime stays null and is
// saved as the current time. The flags must not be 0, since saving zero flags removes an entry.
QSharedPointer<PdfHistoryConfig> openedRecord(const QString &path, const QDateTime &when = QDateTime())
{
    auto record = QSharedPointer<PdfHistoryConfig>::create();
    record->docInfo->filePath = path;
    record->docInfo->lockState = QStringLiteral("UNLOCKED");
    record->openTime = when;
    record->changeMask = 0x51;
    record->fileFlags = 1;
    return record;
}

} // namespace

class tst_HistoryConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Several tests compare the exact number or list of entries, so anything left from an earlier
    // test or row would break them.
    void init() { QDir(AbstractConfig::configDir()).removeRecursively(); }

    void saveWritesTheKeysOfTheMask_data()
    {
        // OpenDt is expected in each row, even for 0x0C, whose bits select nothing. The keys must
        // be listed in case-sensitive sorted order, because the written keys are sorted before the
        // comparison; that puts "fileFlags" after the capitalised names.
        QTest::addColumn<int>("mask");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("0x20 open time only") << 0x20 << QStringList{QStringLiteral("OpenDt")};
        QTest::newRow("0x51 opened") << 0x51 << QStringList{QStringLiteral("CreateDt"), QStringLiteral("ImagePath"),
                                                            QStringLiteral("ModifDt"),  QStringLiteral("OpenDt"),
                                                            QStringLiteral("Password"), QStringLiteral("fileFlags")};
        QTest::newRow("0x82 tab closed") << 0x82
                                         << QStringList{QStringLiteral("FitViewType"), QStringLiteral("NaviView"),
                                                        QStringLiteral("OpenDt"),      QStringLiteral("PageIndex"),
                                                        QStringLiteral("Scale"),       QStringLiteral("ViewRect"),
                                                        QStringLiteral("ViewType")};
        QTest::newRow("0x0C unused bits") << 0x0C << QStringList{QStringLiteral("OpenDt")};
    }

    void saveWritesTheKeysOfTheMask()
    {
        QFETCH(int, mask);
        QFETCH(QStringList, keys);
        HistoryConfig history;
        auto record = QSharedPointer<PdfHistoryConfig>::create();
        record->docInfo->filePath = QStringLiteral("/docs/a.pdf");
        record->changeMask = mask;
        // The spy has to exist before save(), or it would miss the signal.
        QSignalSpy updated(&history, &HistoryConfig::ToUpdateOpenHis);
        // One second is taken off so that a saved time cut to whole seconds still passes the check
        // below.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        history.save(record);
        QStringList written = entries().value(QStringLiteral("/docs/a.pdf")).toObject().keys();
        written.sort();
        QCOMPARE(written, keys);
        QCOMPARE(updated.count(), 1);
        // The first emission's first argument is the record, wrapped in a QVariant.
        const auto back = updated.first().first().value<QSharedPointer<PdfHistoryConfig>>();
        QCOMPARE(back->changeMask, mask);
        // A null open time is saved as now.
        QVERIFY(back->openTime >= before);
    }

    void zeroFlagsRemoveTheEntry()
    {
        HistoryConfig history;
        history.create(openedRecord(QStringLiteral("/docs/keep.pdf")));
        history.create(openedRecord(QStringLiteral("/docs/starred.pdf")));
        auto unstarred = history.getConfig(QStringLiteral("/docs/starred.pdf"));
        unstarred->fileFlags = 0;
        // Bit 0x40 selects fileFlags: mask 0x82 leaves that key out, while 0xC2 in
        // renameKeepsEverything() updates it. Without the bit, the zero would not be among the
        // values to save.
        unstarred->changeMask |= 0x40;
        history.save(unstarred);
        QVERIFY(!history.isExist(QStringLiteral("/docs/starred.pdf")));
        QVERIFY(history.isExist(QStringLiteral("/docs/keep.pdf")));
        QCOMPARE(entries().keys(), QStringList{QStringLiteral("/docs/keep.pdf")});
    }

    void createIgnoresWorkingCopiesAndOcrOutput_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("temp") << QStringLiteral("/temp/");
        QTest::newRow("ocrTemp") << QStringLiteral("/ocrTemp/");
    }

    void createIgnoresWorkingCopiesAndOcrOutput()
    {
        QFETCH(QString, folder);
        HistoryConfig history;
        QSignalSpy added(&history, &HistoryConfig::ToAddItem);
        const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // The path lies in a subfolder of the application data directory, which is what makes
        // create() skip it. No signal may be sent and no file may be written.
        history.create(openedRecord(appData + folder + QStringLiteral(".@qmu_abc")));
        QCOMPARE(added.count(), 0);
        QVERIFY(!QFile::exists(filePath()));
        // A null record must be ignored in the same way, without a signal.
        history.create(QSharedPointer<PdfHistoryConfig>());
        QCOMPARE(added.count(), 0);
    }

    void fullHistoryEvictsTheOldest()
    {
        // 200 entries written directly; "/docs/050.pdf" and "/docs/120.pdf" share the earliest time.
        QJsonObject history;
        // The other entries are at least an hour younger than the two at base: entry 0 gets
        // 01:00:00 and entry 199 gets 01:03:19.
        const QDateTime base(QDate(2024, 1, 1), QTime(0, 0));
        for (int i = 0; i < 200; ++i) {
            const QDateTime time = (i == 50 || i == 120) ? base : base.addSecs(3600 + i);
            // Padding to three digits makes the alphabetical order of the paths equal to their
            // numeric order, which matters for the tie between 050 and 120.
            history.insert(QStringLiteral("/docs/%1.pdf").arg(i, 3, 10, QLatin1Char('0')),
                           QJsonObject{{QStringLiteral("OpenDt"), time.toString(Qt::ISODateWithMs)},
                                       {QStringLiteral("fileFlags"), 1}});
        }
        // init() has removed the directory, and QFile doesn't create missing directories when it
        // opens a file.
        QDir().mkpath(AbstractConfig::configDir());
        QFile file(filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("History"), history}}).toJson());
        file.close();

        HistoryConfig config;
        // Called here and in none of the other tests, as this is the one that prepares a file
        // before the object is created.
        config.init();
        QSignalSpy deleted(&config, &HistoryConfig::ToDeleteData);
        config.create(openedRecord(QStringLiteral("/docs/new.pdf")));
        // One entry is added and one evicted, so 200 stay. Of the two that share the earliest
        // time, the one with the lower path goes: 050 is removed and 120 stays.
        QCOMPARE(entries().size(), 200);
        QCOMPARE(deleted.count(), 1);
        QVERIFY(!config.isExist(QStringLiteral("/docs/050.pdf")));
        QVERIFY(config.isExist(QStringLiteral("/docs/120.pdf")));
        QVERIFY(config.isExist(QStringLiteral("/docs/new.pdf")));

        // Opening a file already listed evicts nothing.
        config.create(openedRecord(QStringLiteral("/docs/199.pdf")));
        // The spy's count is cumulative, so 1 still refers to the eviction above.
        QCOMPARE(deleted.count(), 1);
        QCOMPARE(entries().size(), 200);
    }

    void viewRectRounding()
    {
        HistoryConfig history;
        // A path without an entry still gives a usable record that carries the path, so it can be
        // filled in and saved.
        auto record = history.getConfig(QStringLiteral("/docs/view.pdf"));
        // Each number is rounded to the nearest integer, with halves going away from zero: 10.6
        // becomes 11, -0.5 becomes -1, 100.2 becomes 100 and 50.5 becomes 51.
        record->viewRect = QRectF(10.6, -0.5, 100.2, 50.5);
        record->changeMask = 0x82;
        record->fileFlags = 1;
        history.save(record);
        QCOMPARE(
            entries().value(QStringLiteral("/docs/view.pdf")).toObject().value(QStringLiteral("ViewRect")).toString(),
            QStringLiteral("[11,-1,100,51]"));
        // The fractions are lost in the file, so reading gives the rounded rectangle and not the
        // one that was set.
        QCOMPARE(history.getConfig(QStringLiteral("/docs/view.pdf"))->viewRect, QRectF(11, -1, 100, 51));
    }

    void toRect_data()
    {
        // Fewer than four parts give a null QRect, while extra parts are ignored. A part that is
        // empty or not a number counts as 0 and doesn't reject the rest. The last two numbers are
        // width and height, not a second corner.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("rect");
        QTest::newRow("four numbers") << "[1,2,3,4]" << QRect(1, 2, 3, 4);
        QTest::newRow("negative") << "[-5,-1,100,51]" << QRect(-5, -1, 100, 51);
        QTest::newRow("no comma") << "[12]" << QRect();
        QTest::newRow("missing") << "" << QRect();
        QTest::newRow("three numbers") << "[1,2,3]" << QRect();
        QTest::newRow("five numbers: the first four count") << "[1,2,3,4,5]" << QRect(1, 2, 3, 4);
        QTest::newRow("not a number counts as 0") << "[1,x,3,4]" << QRect(1, 0, 3, 4);
        QTest::newRow("empty part counts as 0") << "[5,,7,8]" << QRect(5, 0, 7, 8);
    }

    void toRect()
    {
        QFETCH(QString, text);
        QFETCH(QRect, rect);
        QCOMPARE(HistoryConfig::toRect(text), rect);
        QCOMPARE(HistoryConfig::formatRect(QRect(1, 2, 3, 4)), QStringLiteral("[1,2,3,4]"));
    }

    void imageNameWhenNoneIsSet()
    {
        HistoryConfig history;
        auto record = QSharedPointer<PdfHistoryConfig>::create();
        record->docInfo->filePath = QStringLiteral("/docs/cover.pdf");
        // Bit 0x01 has the image name saved although none was set. The name is then derived from
        // the MD5 of the whole document path, so files with the same name in different folders get
        // different images.
        record->changeMask = 0x01;
        history.save(record);
        const QString md5 = QString::fromLatin1(
            QCryptographicHash::hash(QByteArrayLiteral("/docs/cover.pdf"), QCryptographicHash::Md5).toHex());
        QCOMPARE(history.getConfig(QStringLiteral("/docs/cover.pdf"))->imagePath, md5 + QStringLiteral(".png"));
        QCOMPARE(HistoryConfig::getImagePath(QStringLiteral("abc")),
                 QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/cover/abc.jpg"));
    }

    void renameKeepsEverything()
    {
        HistoryConfig history;
        auto opened = openedRecord(QStringLiteral("/docs/old.pdf"), QDateTime(QDate(2023, 5, 6), QTime(7, 8, 9)));
        opened->docInfo->infoMap.insert(PdfDocInfo::CreationDate, QDateTime(QDate(2020, 1, 1), QTime(1, 1, 1)));
        opened->docInfo->infoMap.insert(PdfDocInfo::ModificationDate, QDateTime(QDate(2021, 2, 2), QTime(2, 2, 2)));
        opened->imagePath = QStringLiteral("/cover/old.jpg");
        history.create(opened);
        auto star = history.getConfig(QStringLiteral("/docs/old.pdf"));
        star->fileFlags |= 0x2;
        star->pageIndex = 4;
        // Makes 0xC2, which covers the flags and the view keys but not the dates or the image
        // path. Those must survive from create(), which saved them with 0x51.
        star->changeMask = 0x42 | 0x80;
        star->naviView = 2;
        star->openTime = QDateTime(QDate(2023, 5, 6), QTime(7, 8, 9));
        history.save(star);
        // Taken after the last save, so the whole entry can be compared once it has moved to the
        // new key.
        const QJsonObject before = entries().value(QStringLiteral("/docs/old.pdf")).toObject();

        auto renamed = QSharedPointer<PdfHistoryConfig>::create();
        // The new record carries nothing but its path; the content has to come from the old
        // record. Even the image path stays "/cover/old.jpg", and the flags stay 1 | 2 = 3.
        renamed->docInfo->filePath = QStringLiteral("/docs/new.pdf");
        history.rename(renamed, history.getConfig(QStringLiteral("/docs/old.pdf")));
        QVERIFY(!history.isExist(QStringLiteral("/docs/old.pdf")));
        QCOMPARE(entries().value(QStringLiteral("/docs/new.pdf")).toObject(), before);
        QCOMPARE(history.getConfig(QStringLiteral("/docs/new.pdf"))->fileFlags, 3);
    }

    void existenceOfNullEntries()
    {
        HistoryConfig history;
        // Stores the key with a null value. Such an entry must count as absent, just like a path
        // that was never stored.
        history.SetConfig({QStringLiteral("History"), QStringLiteral("/docs/null.pdf")}, QVariant());
        QVERIFY(!history.isExist(QStringLiteral("/docs/null.pdf")));
        QVERIFY(!history.isExist(QStringLiteral("/docs/none.pdf")));
    }

    void listAndRecentMap()
    {
        HistoryConfig history;
        // The later document is created first, so a result in order of creation would fail the
        // checks below.
        history.create(openedRecord(QStringLiteral("/b.pdf"), QDateTime(QDate(2024, 1, 2), QTime(0, 0))));
        history.create(openedRecord(QStringLiteral("/a.pdf"), QDateTime(QDate(2024, 1, 1), QTime(0, 0))));
        const auto list = history.getConfigList();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0)->docInfo->filePath, QStringLiteral("/a.pdf"));
        QCOMPARE(list.at(0)->docInfo->lockState, QStringLiteral("UNLOCKED"));
        // The mask given to create() was 0x51 but doesn't come back. Listed records carry 0x20,
        // which on its own writes only OpenDt.
        QCOMPARE(list.at(0)->changeMask, 0x20);
        const auto recent = history.getRecentFile();
        QCOMPARE(recent.values(), (QStringList{QStringLiteral("/a.pdf"), QStringLiteral("/b.pdf")}));
    }
};

VYX_TEST_GUILESS_MAIN(tst_HistoryConfig)
#include "tst_historyconfig.moc"
