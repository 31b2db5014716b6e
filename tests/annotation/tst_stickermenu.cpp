// The sticker picker and its archive, unpacked with the real archive tool from archives the tests make.
#include "annotation/stickermenu.h"
#include "annotation/stickermenuwidget.h"
#include "support/testmain.h"

#include <QCryptographicHash>
#include <QListWidget>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

namespace {

// Creates the parent folders first, since QFile opens files but does not make directories. An
// existing file is truncated, and the result is true when the file accepted every byte.
bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A single flat colour fills the whole 64 x 64 square, so sampling one pixel of a rendered icon is
// enough to recognise the file.
QByteArray svg(const char *colour)
{
    return QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
                      "<rect x=\"0\" y=\"0\" width=\"64\" height=\"64\" fill=\"") +
           colour + "\"/></svg>";
}

// The picture is twice as wide as it is high on purpose: iconsByNameEnding relies on that shape to
// see whether an icon was stretched.
bool writeImage(const QString &path, const QColor &colour, const char *format)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(32, 16, QImage::Format_ARGB32);
    image.fill(colour);
    return image.save(path, format);
}

// Zips the folder "stickers" under root into archive, links stored as links.
bool zipStickers(const QString &root, const QString &archive, const QString &top = QStringLiteral("stickers"))
{
    // The tool's "a" command adds to an archive that already exists, so entries from an earlier
    // one would survive without this removal.
    QFile::remove(archive);
    QProcess tool;
    // Running inside root makes the stored entry names start with top, as in
    // "stickers/Shapes/a.svg", rather than with the temporary folder's path.
    tool.setWorkingDirectory(root);
    // The -snl switch stores symbolic links as links, which the "link" case of
    // failedUnpackKeepsWhatWasThere needs. The -bso0 and -bsp0 switches silence normal output and
    // progress.
    tool.start(QStringLiteral("7zz"), {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-snl"),
                                       QStringLiteral("-bso0"), QStringLiteral("-bsp0"), archive, top});
    // A tool that cannot be started, runs past 60 seconds, crashes or returns a non-zero code
    // gives false.
    return tool.waitForFinished(60000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// Gives the digest as lower-case hex text. The tests compare it byte for byte with the "cksum"
// file, so a trailing newline there would already count as a difference.
QByteArray md5Of(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex();
}

// A file that cannot be opened reads as empty, so a missing "cksum" shows up as a mismatch against
// the 32 hex digits of md5Of.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList groupNames(const StickerMenuWidget &widget)
{
    QStringList names;
    for (int i = 0; i < widget.groupList()->count(); ++i)
        names << widget.groupList()->item(i)->text();
    return names;
}

// Collects paths row by row and from left to right, so the result also shows the order of the
// stickers. Cells without an item or without data under Qt::UserRole are passed over, which keeps
// group headers and the unused end of a row out of the count.
QStringList stickerPaths(const StickerMenuWidget &widget)
{
    QStringList paths;
    for (int r = 0; r < widget.model()->rowCount(); ++r)
        for (int c = 0; c < 3; ++c)
            if (const QStandardItem *item = widget.model()->item(r, c); item && item->data(Qt::UserRole).isValid())
                paths << item->data(Qt::UserRole).toString();
    return paths;
}

// The cell must hold an item, as the pointer is used unchecked. The middle is taken from the real
// image size rather than assumed to be (32, 32), because a pixmap may come back larger on a
// high-density screen.
QColor iconCentre(const StickerMenuWidget &widget, int row, int column)
{
    const QImage image = widget.model()->item(row, column)->icon().pixmap(QSize(64, 64)).toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

// The slots share one temporary directory and stay independent by using different folder and
// archive names in it. Tests of StickerMenu start from an archive and wait for unpackFinished,
// while tests that build a StickerMenuWidget directly lay out the unpacked folder themselves and
// need no archive.
class tst_StickerMenu : public QObject
{
    Q_OBJECT

private:
    // Removed with everything in it when the test object is destroyed.
    QTemporaryDir m_dir;

    // The prefix keeps a source tree apart from the archive and data folder of the same test:
    // "first" gives "src-first" beside "first.zip" and "data-first".
    QString src(const QString &name) const { return m_dir.filePath(QStringLiteral("src-") + name); }

    // A good archive: group "Shapes" with four SVGs (two rows), group "Marks" with every PNG.
    QString goodArchive(const QString &name, const QStringList &extraShapes = {})
    {
        const QString root = src(name);
        // Starts from an empty tree, so files left by an earlier call with the same name cannot
        // end up in the archive.
        QDir(root).removeRecursively();
        QStringList shapes{QStringLiteral("a.svg"), QStringLiteral("b.svg"), QStringLiteral("c.svg"),
                           QStringLiteral("d.svg")};
        shapes << extraShapes;
        for (const QString &shape : shapes)
            writeFile(root + QStringLiteral("/stickers/Shapes/") + shape, svg("#3060c0"));
        writeImage(root + QStringLiteral("/stickers/Marks/dot.png"), Qt::red, "PNG");
        // The separator carries the inner quotes and the outer pair is added around the join, so
        // a.svg and b.svg become "a.svg", "b.svg", ready to go between the JSON brackets.
        const QString list = QStringLiteral("\"") + shapes.join(QStringLiteral("\", \"")) + QStringLiteral("\"");
        // The configuration is a list of one-key objects, because the list's order decides the
        // order of the groups; keys within one object would be sorted instead.
        writeFile(root + QStringLiteral("/stickers/stickers.json"),
                  QStringLiteral("[{\"Shapes\": [%1]}, {\"Marks\": \"*\"}]").arg(list).toUtf8());
        const QString archive = m_dir.filePath(name + QStringLiteral(".zip"));
        // An empty string tells the caller that packing failed.
        return zipStickers(root, archive) ? archive : QString();
    }

    QStringList leftovers(const QString &dataDir) const
    {
        // The names begin with a dot, so QDir::Hidden is needed to see them at all. A data folder
        // that does not exist also gives an empty list.
        return QDir(dataDir).entryList({QStringLiteral(".stickers-unpack-*")},
                                       QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private slots:
    void initTestCase()
    {
        // Points QStandardPaths at separate test locations, so code that asks it for a writable
        // folder does not touch the user's own data. QtTest runs this slot before the others, and
        // a failure here skips them.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
    }

    void firstStartUnpacksAndRecords()
    {
        const QString archive = goodArchive(QStringLiteral("first"));
        QVERIFY(!archive.isEmpty());
        const QString data = m_dir.filePath(QStringLiteral("data-first"));
        const QString folder = data + QStringLiteral("/stickers");

        StickerMenu menu(archive, folder);
        // Connecting after construction works because the signal arrives later, through the event
        // loop that wait() runs. The missing widget checked next shows that the picker is not
        // built before then.
        QSignalSpy unpacked(&menu, &StickerMenu::unpackFinished);
        QVERIFY(!menu.stickerWidget());
        QVERIFY(unpacked.wait(30000));
        QCOMPARE(unpacked.at(0).at(0).toBool(), true);
        QVERIFY(menu.stickerWidget());
        QCOMPARE(readAll(folder + QStringLiteral("/cksum")), md5Of(archive));
        QVERIFY(leftovers(data).isEmpty());
        const StickerMenuWidget &widget = *menu.stickerWidget();
        QCOMPARE(groupNames(widget), (QStringList{QStringLiteral("Shapes"), QStringLiteral("Marks")}));
        // Shapes: header, two rows of stickers; Marks: header, one row.
        QCOMPARE(widget.model()->rowCount(), 5);
        // The list item stores the row of its group's header. Shapes takes row 0 for the header
        // and rows 1 and 2 for four stickers at three per row, so Marks begins at row 3.
        QCOMPARE(widget.groupList()->item(1)->data(Qt::UserRole).toInt(), 3);
        QCOMPARE(widget.stickerView()->columnSpan(0, 0), 3);
        QCOMPARE(widget.stickerView()->rowHeight(0), 30);
        QCOMPARE(widget.stickerView()->rowHeight(1), 80);
        // The fourth sticker wraps: index 3 falls in the second sticker row, first column, which
        // is model row 2, column 0.
        QCOMPARE(widget.model()->item(2, 0)->data(Qt::UserRole).toString(), folder + QStringLiteral("/Shapes/d.svg"));
        QCOMPARE(iconCentre(widget, 1, 0), QColor(0x30, 0x60, 0xc0));
        QCOMPARE(iconCentre(widget, 4, 0), QColor(Qt::red));

        // The next start finds the digest unchanged and builds the picker at once.
        writeFile(folder + QStringLiteral("/marker"), "kept");
        // No event loop runs between construction and the check, so the widget must have been
        // built inside the constructor. The marker is not part of the archive and would be lost if
        // the folder were replaced.
        StickerMenu again(archive, folder);
        QVERIFY(again.stickerWidget());
        QVERIFY(QFile::exists(folder + QStringLiteral("/marker")));
    }

    void shippedArchiveGivesEveryGroup()
    {
        // Needs APP_BIN_DIR in the environment. If the archive is not found there, the check below
        // prints the path that was tried.
        const QString archive = qEnvironmentVariable("APP_BIN_DIR") + QStringLiteral("/res/stickers.zip");
        QVERIFY2(QFile::exists(archive), qPrintable(archive));
        const QString folder = m_dir.filePath(QStringLiteral("data-shipped/stickers"));
        StickerMenu menu(archive, folder);
        QSignalSpy unpacked(&menu, &StickerMenu::unpackFinished);
        QVERIFY(unpacked.wait(30000));
        QCOMPARE(unpacked.at(0).at(0).toBool(), true);
        const StickerMenuWidget &widget = *menu.stickerWidget();
        QCOMPARE(groupNames(widget).size(), 3);
        const QStringList paths = stickerPaths(widget);
        QCOMPARE(paths.size(), 15);
        for (int r = 0; r < widget.model()->rowCount(); ++r) {
            for (int c = 0; c < 3; ++c) {
                const QStandardItem *item = widget.model()->item(r, c);
                // Passes over empty cells and group headers, which have no path.
                if (!item || item->data(Qt::UserRole).toString().isEmpty())
                    continue;
                // Every sticker draws something.
                const QImage image = item->icon().pixmap(QSize(64, 64)).toImage();
                bool painted = false;
                // Looks at every second pixel in both directions and stops at the first one that
                // is not fully transparent; a quarter of the pixels is enough to notice a blank
                // icon.
                for (int y = 0; y < image.height() && !painted; y += 2)
                    for (int x = 0; x < image.width() && !painted; x += 2)
                        painted = qAlpha(image.pixel(x, y)) > 0;
                QVERIFY2(painted, qPrintable(item->data(Qt::UserRole).toString()));
            }
        }
    }

    void changedArchiveReplacesTheWholeFolder()
    {
        const QString data = m_dir.filePath(QStringLiteral("data-changed"));
        const QString folder = data + QStringLiteral("/stickers");
        {
            // The inner scope destroys this menu before the second one starts on the same folder.
            StickerMenu menu(goodArchive(QStringLiteral("old")), folder);
            QSignalSpy unpacked(&menu, &StickerMenu::unpackFinished);
            QVERIFY(unpacked.wait(30000));
        }
        // This file is in neither archive, so it can disappear only if the old folder is replaced
        // as a whole. Unpacking over the old files would leave it in place.
        writeFile(folder + QStringLiteral("/Shapes/stale.svg"), svg("#000000"));
        // The extra sticker changes the archive's bytes and so its digest, which is what makes the
        // second menu unpack again.
        const QString changed = goodArchive(QStringLiteral("new"), {QStringLiteral("e.svg")});
        StickerMenu menu(changed, folder);
        QSignalSpy unpacked(&menu, &StickerMenu::unpackFinished);
        QVERIFY(unpacked.wait(30000));
        QCOMPARE(unpacked.at(0).at(0).toBool(), true);
        QVERIFY(!QFile::exists(folder + QStringLiteral("/Shapes/stale.svg")));
        QVERIFY(QFile::exists(folder + QStringLiteral("/Shapes/e.svg")));
        QCOMPARE(readAll(folder + QStringLiteral("/cksum")), md5Of(changed));
        QVERIFY(stickerPaths(*menu.stickerWidget()).contains(folder + QStringLiteral("/Shapes/e.svg")));
    }

    void failedUnpackKeepsWhatWasThere_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("damaged archive") << QStringLiteral("damaged");
        QTest::newRow("truncated archive") << QStringLiteral("truncated");
        QTest::newRow("link leading outside") << QStringLiteral("link");
        QTest::newRow("no stickers folder in it") << QStringLiteral("othertop");
    }

    // Each kind of bad archive is tried twice over: on a data folder that does not exist yet, then
    // on one holding a good unpacked set.
    void failedUnpackKeepsWhatWasThere()
    {
        QFETCH(QString, kind);
        const QString bad = m_dir.filePath(QStringLiteral("bad-") + kind + QStringLiteral(".zip"));
        const QString root = src(QStringLiteral("bad-") + kind);
        if (kind == QLatin1String("damaged")) {
            // Starts with the signature of a zip entry, so the file looks like an archive by its
            // first four bytes but has no valid content. The length of 30 covers the 29 characters
            // and the closing zero.
            QVERIFY(writeFile(bad, QByteArray("PK\x03\x04 not really a zip archive", 30)));
        } else if (kind == QLatin1String("truncated")) {
            // A zip file keeps its central directory at the end, so the first half alone lacks it.
            const QByteArray whole = readAll(goodArchive(QStringLiteral("whole")));
            QVERIFY(writeFile(bad, whole.left(whole.size() / 2)));
        } else if (kind == QLatin1String("link")) {
            // The configuration and the group are well formed here, which leaves the link as the
            // one thing that can make the unpacking fail.
            writeFile(root + QStringLiteral("/stickers/stickers.json"), "[{\"G\": [\"a.svg\"]}]");
            writeFile(m_dir.filePath(QStringLiteral("outside.svg")), svg("#ff00ff"));
            QDir().mkpath(root + QStringLiteral("/stickers/G"));
            // The first argument is the target and the second the link to create. The target
            // exists, so a refusal cannot come from a dangling link.
            QVERIFY(
                QFile::link(m_dir.filePath(QStringLiteral("outside.svg")), root + QStringLiteral("/stickers/G/a.svg")));
            QVERIFY(zipStickers(root, bad));
        } else {
            // A sound archive whose top folder has another name, so the tool itself has nothing to
            // complain about.
            writeFile(root + QStringLiteral("/other/stickers.json"), "[]");
            QVERIFY(zipStickers(root, bad, QStringLiteral("other")));
        }

        // First start: nothing is left behind, and no digest is recorded.
        const QString data = m_dir.filePath(QStringLiteral("data-bad-") + kind);
        const QString folder = data + QStringLiteral("/stickers");
        {
            StickerMenu menu(bad, folder);
            QSignalSpy unpacked(&menu, &StickerMenu::unpackFinished);
            QVERIFY(unpacked.wait(30000));
            QCOMPARE(unpacked.at(0).at(0).toBool(), false);
            QVERIFY(!QFileInfo::exists(folder));
            QVERIFY(leftovers(data).isEmpty());
            // A failed first start still ends with a widget, but one without rows, so callers can
            // use stickerWidget() after the signal whatever its result.
            QVERIFY(menu.stickerWidget());
            QCOMPARE(menu.stickerWidget()->model()->rowCount(), 0);
        }

        // Over a good folder: the folder and its digest stay, and the next start tries again.
        const QString good = goodArchive(QStringLiteral("good-") + kind);
        {
            StickerMenu menu(good, folder);
            QSignalSpy unpacked(&menu, &StickerMenu::unpackFinished);
            QVERIFY(unpacked.wait(30000));
        }
        // The second round matters: had the first failure recorded the bad archive's digest, the
        // next menu would find it unchanged and build its widget at once, and the check for a
        // missing widget would fail.
        for (int start = 0; start < 2; ++start) {
            StickerMenu menu(bad, folder);
            QVERIFY(!menu.stickerWidget());
            QSignalSpy unpacked(&menu, &StickerMenu::unpackFinished);
            QVERIFY(unpacked.wait(30000));
            QCOMPARE(unpacked.at(0).at(0).toBool(), false);
            QCOMPARE(readAll(folder + QStringLiteral("/cksum")), md5Of(good));
            QCOMPARE(groupNames(*menu.stickerWidget()),
                     (QStringList{QStringLiteral("Shapes"), QStringLiteral("Marks")}));
            QVERIFY(leftovers(data).isEmpty());
        }
    }

    // A data folder that takes no files (here: a regular file in its place) still gives the stickers, for this run.
    void unwritableDataFolderStillGivesTheStickers()
    {
        const QString archive = goodArchive(QStringLiteral("unwritable"));
        const QString blocker = m_dir.filePath(QStringLiteral("data-unwritable"));
        // A file in the folder's place blocks the creation of anything below it even for root,
        // whom permission bits would not stop.
        QVERIFY(writeFile(blocker, "not a folder"));
        const QString folder = blocker + QStringLiteral("/stickers");
        // Declared outside the scope so that the path can still be checked once the menu is gone.
        QString shown;
        {
            StickerMenu menu(archive, folder);
            QSignalSpy unpacked(&menu, &StickerMenu::unpackFinished);
            QVERIFY(unpacked.wait(30000));
            QCOMPARE(unpacked.at(0).at(0).toBool(), true);
            QVERIFY(menu.stickerWidget());
            QCOMPARE(groupNames(*menu.stickerWidget()), (QStringList{QStringLiteral("Shapes"), QStringLiteral("Marks")}));
            const QStringList paths = stickerPaths(*menu.stickerWidget());
            QVERIFY(!paths.isEmpty());
            // The paths must lead to real files while the menu lives, not just appear in the
            // model.
            for (const QString &path : paths)
                QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
            QCOMPARE(iconCentre(*menu.stickerWidget(), 1, 0), QColor(0x30, 0x60, 0xc0));
            // The folder of the first sticker stands for the whole run's folder, whose location
            // the test does not know in advance.
            shown = QFileInfo(paths.first()).absolutePath();
        }
        // The run's folder goes with the menu.
        QVERIFY(!QFileInfo::exists(shown));
    }

    void missingArchiveLeavesTheMenuEmpty()
    {
        const QString folder = m_dir.filePath(QStringLiteral("data-missing/stickers"));
        StickerMenu menu(m_dir.filePath(QStringLiteral("nowhere.zip")), folder);
        QSignalSpy unpacked(&menu, &StickerMenu::unpackFinished);
        QVERIFY(!menu.stickerWidget());
        QVERIFY(menu.actions().isEmpty());
        QVERIFY(!QFileInfo::exists(folder));
        // Passing means waiting the full 200 ms without a signal, because a missing archive starts
        // no unpacking that could finish.
        QVERIFY(!unpacked.wait(200));
    }

    void hostileNamesAreSkipped()
    {
        const QString folder = m_dir.filePath(QStringLiteral("hostile/stickers"));
        // The file in "sub" really exists, so its absence from the result comes from its name and
        // not from a failed lookup.
        for (const char *name : {"Good/ok.svg", "Good/z.svg", "Good/sub/y.svg"})
            writeFile(folder + QLatin1Char('/') + QLatin1String(name), svg("#00ff00"));
        // Files a hostile name would reach.
        writeFile(m_dir.filePath(QStringLiteral("hostile/x.svg")), svg("#ff0000"));
        // Gives the "*" of the group "../escape" a PNG to find, since a star lists PNG files and
        // would match nothing in a folder of SVGs.
        writeImage(m_dir.filePath(QStringLiteral("hostile/escape/p.png")), Qt::red, "PNG");
        writeFile(folder + QStringLiteral("/stickers.json"), R"([
            {"../escape": "*"}, {"..": ["x.svg"]}, {"/tmp": "*"}, {"a/b": ["c.svg"]}, {"a\\b": ["c.svg"]},
            {".": ["Good"]}, {"": ["x.svg"]},
            {"Good": ["ok.svg", "../x.svg", "../../x.svg", "/etc/passwd", "sub/y.svg", "..", "z.svg"]}
        ])");
        StickerMenuWidget widget(folder);
        QCOMPARE(groupNames(widget), QStringList{QStringLiteral("Good")});
        QCOMPARE(stickerPaths(widget),
                 (QStringList{folder + QStringLiteral("/Good/ok.svg"), folder + QStringLiteral("/Good/z.svg")}));
        // One header and one row with both stickers: refused groups leave no header behind, and
        // refused names leave no gaps between ok.svg and z.svg.
        QCOMPARE(widget.model()->rowCount(), 2);
    }

    // The row counts include headers. Four stickers in one group need 1 header row and 2 sticker
    // rows, so 3; a group without stickers still takes its header row.
    void configCases_data()
    {
        QTest::addColumn<QByteArray>("json"); // null: no configuration file
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QList<int>>("headerRows");
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<int>("stickers");
        QTest::newRow("a list, three per row") << QByteArray(R"([{"G": ["1.svg", "2.svg", "3.svg", "4.svg"]}])")
                                               << QStringList{"G"} << QList<int>{0} << 3 << 4;
        // The folder "P" also holds e.svg and a directory called folder.png; neither counts, which
        // leaves the four PNG files.
        QTest::newRow("star lists every PNG file of the group")
            << QByteArray(R"([{"P": "*"}])") << QStringList{"P"} << QList<int>{0} << 3 << 4;
        // JSON objects in Qt keep their keys sorted, so "a" is taken although "b" is written
        // first. Its two stickers share one row below the header.
        QTest::newRow("only the first key in key order counts")
            << QByteArray(R"([{"b": ["1.svg"], "a": ["1.svg", "2.svg"]}])") << QStringList{"a"} << QList<int>{0} << 2
            << 2;
        QTest::newRow("an empty object is skipped")
            << QByteArray(R"([{}, {"H": ["1.svg"]}])") << QStringList{"H"} << QList<int>{0} << 2 << 1;
        // Only the exact string "*" acts as a wildcard. P keeps its header at row 0 with nothing
        // below it, so H follows at row 1 and its sticker at row 2.
        QTest::newRow("another string gives no stickers") << QByteArray(R"([{"P": "*.png"}, {"H": ["1.svg"]}])")
                                                          << QStringList{"P", "H"} << QList<int>{0, 1} << 3 << 1;
        QTest::newRow("a number keeps header and list item")
            << QByteArray(R"([{"G": 5}, {"H": ["1.svg"]}])") << QStringList{"G", "H"} << QList<int>{0, 1} << 3 << 1;
        QTest::newRow("broken JSON") << QByteArray(R"([{"G": ["1.svg")") << QStringList{} << QList<int>{} << 0 << 0;
        QTest::newRow("not a list") << QByteArray(R"({"G": ["1.svg"]})") << QStringList{} << QList<int>{} << 0 << 0;
        // A default QByteArray is null, which configCases tells apart from an empty one and takes
        // as a sign to write no file.
        QTest::newRow("no configuration file") << QByteArray() << QStringList{} << QList<int>{} << 0 << 0;
    }

    void configCases()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, groups);
        QFETCH(QList<int>, headerRows);
        QFETCH(int, rowCount);
        QFETCH(int, stickers);
        // Naming the folder after the data row, as in "config-broken-JSON", keeps a configuration
        // written for one case from being found by another.
        const QString folder =
            m_dir.filePath(QStringLiteral("config-") +
                           QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
        for (const char *name :
             {"G/1.svg", "G/2.svg", "G/3.svg", "G/4.svg", "H/1.svg", "a/1.svg", "a/2.svg", "b/1.svg", "P/e.svg"})
            writeFile(folder + QLatin1Char('/') + QLatin1String(name), svg("#123456"));
        for (const char *name : {"P/a.png", "P/b.png", "P/c.png", "P/d.png"})
            writeImage(folder + QLatin1Char('/') + QLatin1String(name), Qt::blue, "PNG");
        // A directory with a PNG ending, to check that the star picks by file type as well as by
        // name.
        QDir().mkpath(folder + QStringLiteral("/P/folder.png"));
        if (!json.isNull())
            writeFile(folder + QStringLiteral("/stickers.json"), json);

        StickerMenuWidget widget(folder);
        QCOMPARE(groupNames(widget), groups);
        for (int i = 0; i < headerRows.size(); ++i) {
            const int row = widget.groupList()->item(i)->data(Qt::UserRole).toInt();
            QCOMPARE(row, headerRows.at(i));
            QCOMPARE(widget.model()->item(row, 0)->text(), groups.at(i));
            QCOMPARE(widget.stickerView()->columnSpan(row, 0), 3);
        }
        QCOMPARE(widget.model()->rowCount(), rowCount);
        const QStringList paths = stickerPaths(widget);
        QCOMPARE(paths.size(), stickers);
        // The isFile() test would catch folder.png in the list, and the ending test would catch
        // e.svg; the count alone could not tell which entries were picked.
        for (const QString &path : paths)
            QVERIFY2(QFileInfo(path).isFile() && !path.endsWith(QLatin1String("e.svg")), qPrintable(path));
    }

    void iconsByNameEnding()
    {
        const QString folder = m_dir.filePath(QStringLiteral("icons"));
        writeFile(folder + QStringLiteral("/G/upper.SVG"), svg("#3060c0"));
        writeImage(folder + QStringLiteral("/G/photo.jpg"), Qt::red, "JPG");
        writeImage(folder + QStringLiteral("/G/wide.png"), Qt::red, "PNG");
        writeFile(folder + QStringLiteral("/stickers.json"),
                  R"([{"G": ["upper.SVG", "photo.jpg", "wide.png", "missing.png"]}])");
        StickerMenuWidget widget(folder);
        QCOMPARE(iconCentre(widget, 1, 0), QColor(0x30, 0x60, 0xc0));
        // The JPEG is a valid red picture, yet its cell is expected to stay transparent: the
        // name's ending decides whether an icon is drawn.
        QCOMPARE(iconCentre(widget, 1, 1).alpha(), 0);
        QCOMPARE(iconCentre(widget, 1, 2), QColor(Qt::red));
        // The fourth name wraps to the next row. A file that does not exist keeps its cell, with a
        // transparent icon.
        QCOMPARE(iconCentre(widget, 2, 0).alpha(), 0);
        // The 32 x 16 picture keeps its shape: the square's top stays empty.
        const QImage wide = widget.model()->item(1, 2)->icon().pixmap(QSize(64, 64)).toImage();
        // Scaled to fit, 32 x 16 becomes 64 x 32 and leaves bands of 16 pixels above and below
        // when centred. Pixel row 2 lies in the upper band, while the red centre was checked
        // above.
        QCOMPARE(wide.pixelColor(wide.width() / 2, 2).alpha(), 0);
    }

    void clicksReportThePath()
    {
        const QString archive = goodArchive(QStringLiteral("clicks"));
        const QString folder = m_dir.filePath(QStringLiteral("data-clicks/stickers"));
        StickerMenu menu(archive, folder);
        QSignalSpy unpacked(&menu, &StickerMenu::unpackFinished);
        QVERIFY(unpacked.wait(30000));
        QSignalSpy chosen(&menu, &StickerMenu::ToStickerSelected);
        QTableView *view = menu.stickerWidget()->stickerView();

        // Dismissed without a choice: one empty path.
        menu.popup(QPoint(10, 10));
        // Closing or clicking before the window is really shown could miss it, so each popup is
        // awaited first.
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        menu.close();
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.at(0).at(0).toString(), QString());

        // A sticker: the menu closes and reports it once.
        menu.popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        // visualRect() works in viewport coordinates, so the click goes to the viewport and not to
        // the view. Row 1, column 1 is the second sticker of Shapes.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(1, 1)).center());
        QTRY_VERIFY(!menu.isVisible());
        // One more report, not two: the closing that follows a choice must not add the empty path
        // of a dismissal.
        QCOMPARE(chosen.count(), 2);
        QCOMPARE(chosen.at(1).at(0).toString(), folder + QStringLiteral("/Shapes/b.svg"));
        // A selection left behind would still be showing when the menu is opened again.
        QVERIFY(view->selectionModel()->selectedIndexes().isEmpty());

        // A group's header cell: an empty path, and the menu closes.
        menu.popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        // Listens to the widget itself, because the menu also reports an empty path when it is
        // merely dismissed. Its own signal proves that the header click was handled.
        QSignalSpy widgetChosen(menu.stickerWidget(), &StickerMenuWidget::ToStickerSelected);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
        QCOMPARE(widgetChosen.count(), 1);
        QTRY_VERIFY(!menu.isVisible());
        // The widget's empty path and the closing menu together still give a single report.
        QCOMPARE(chosen.count(), 3);
        QCOMPARE(chosen.at(2).at(0).toString(), QString());
    }
};

// The moc output has to be included in this source file because the Q_OBJECT class is defined here
// and not in a header.
VYX_TEST_MAIN(tst_StickerMenu)
#include "tst_stickermenu.moc"
