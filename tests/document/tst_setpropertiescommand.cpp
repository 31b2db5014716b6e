/*
 * Pushes SetPropertiesCommand onto a controller's undo stack and checks the outcome in three
 * places: the engine's document, the controller's docInfo() and the saved file. The command's
 * writes are queued, so each push, undo or redo has to be followed by idle() before anything is
 * read or saved. The engine is read directly under engineMutex, while the saved file is unpacked
 * with qpdf and searched as text. The tests that open the shared m_path never save it, so each
 * finds it as it was created.
 */
#include "document/setpropertiescommand.h"
#include "support/testenv.h"

#include "app/framework.h"
#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "app/taskmanager.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"

#include "fixtures/pdffixtures.h"
#include "savetestsupport.h"
#include "support/testmain.h"

#include <pdfengine/idocument.h>
#include <pdfengine/vyxengine.h>

#include <QDir>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

using namespace savetest;

namespace {

// Filled by position in engineInfo(), so the order of the fields must match the order of the calls
// there. The dates stay in the PDF's own text form to be compared with DateTimeAppToPdf.
struct EngineInfo
{
    QString title, subject, keywords, author, producer, creator;
    QByteArray modDate, creationDate;
};

EngineInfo engineInfo(DocBusinessController &controller)
{
    // The lock is held until the returned struct is built, so the engine's strings are converted
    // while nobody else holding this mutex can change the document.
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    IDocument *doc = controller.doc()->handle();
    return {QString::fromUtf8(doc->getTitle()),    QString::fromUtf8(doc->getSubject()),
            QString::fromUtf8(doc->getKeywords()), QString::fromUtf8(doc->getAuthor()),
            QString::fromUtf8(doc->getProducer()), QString::fromUtf8(doc->getCreator()),
            doc->getModDate(),                     doc->getCreationDate()};
}

// The objects the file's trailer reaches, uncompressed, as text.
QString reachableText(const QString &path)
{
    const QString out = path + QStringLiteral(".qdf");
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"),
               {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), path, out});
    // qpdf also exits with a nonzero code when it only has warnings. The failure text is returned
    // as if it were the content; it holds no /ModDate, so the caller's test fails on it.
    if (!qpdf.waitForFinished(60000) || qpdf.exitCode() != 0)
        return QStringLiteral("qpdf failed: ") + QString::fromLocal8Bit(qpdf.readAllStandardError());
    QFile file(out);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// /Length counts the packet alone: the line break before endstream is not part of the data.
QByteArray xmpStream(const QByteArray &packet)
{
    return "<< /Type /Metadata /Subtype /XML /Length " + QByteArray::number(packet.size()) + " >>\nstream\n" + packet
           + "\nendstream";
}

bool idle(DocBusinessController &controller)
{
    // qWaitFor keeps the event loop running, so tasks that report back through it can finish
    // during the wait.
    return QTest::qWaitFor([&] { return controller.pendingTasks().isEmpty(); }, 10000);
}

} // namespace

class tst_SetPropertiesCommand : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;

private slots:
    void initTestCase()
    {
        QVERIFY(testenv::startEngine());
        m_path = PdfFixtures::writePages(m_dir.path(), "props.pdf", PdfFixtures::numberedPages(1));
        QVERIFY(!m_path.isEmpty());
    }

    void cleanupTestCase()
    {
        QVERIFY(testenv::stopEngine());
    }

    void pushUndoRedo()
    {
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QCOMPARE(openAndWait(*controller, m_path), OpenResult::Opened);
        // The state is recorded twice: before is the application's view and feeds the command,
        // original is the engine's view and serves for comparison.
        const PdfDocInfo before = controller->docInfo();
        const EngineInfo original = engineInfo(*controller);

        PdfDocInfo after = before;
        const QDateTime stamp(QDate(2024, 3, 5), QTime(10, 20, 30));
        after.infoMap.insert(PdfDocInfo::Title, QStringLiteral("Title ü"));
        after.infoMap.insert(PdfDocInfo::Subject, QStringLiteral("Subject"));
        after.infoMap.insert(PdfDocInfo::Keywords, QStringLiteral("one, two"));
        after.infoMap.insert(PdfDocInfo::Author, QStringLiteral("Author"));
        // The producer is changed in the new values but must not reach the document; it is
        // compared with the original below.
        after.infoMap.insert(PdfDocInfo::Producer, QStringLiteral("ignored producer"));
        after.infoMap.insert(PdfDocInfo::ModificationDate, stamp);

        // QUndoStack::push runs the command's redo at once, so this line already queues the write.
        controller->undoStack()->push(new SetPropertiesCommand(before, after, controller));
        QVERIFY(idle(*controller));
        QVERIFY(controller->isModify());
        EngineInfo now = engineInfo(*controller);
        QCOMPARE(now.title, QStringLiteral("Title ü"));
        QCOMPARE(now.subject, QStringLiteral("Subject"));
        QCOMPARE(now.keywords, QStringLiteral("one, two"));
        QCOMPARE(now.author, QStringLiteral("Author"));
        QCOMPARE(now.modDate, PdfCommon::DateTimeAppToPdf(stamp));
        QCOMPARE(now.producer, original.producer);
        QCOMPARE(now.creator, original.creator);
        QCOMPARE(now.creationDate, original.creationDate);
        QCOMPARE(controller->docInfo().infoMap.value(PdfDocInfo::Title).toString(), QStringLiteral("Title ü"));

        controller->undoStack()->undo();
        QVERIFY(idle(*controller));
        now = engineInfo(*controller);
        QCOMPARE(now.title, original.title);
        QCOMPARE(now.author, original.author);
        // Undo restores the old modification date and does not stamp a new one. The expected text
        // is built from the date in before, so the spelling used by the file itself is not
        // required back.
        QCOMPARE(now.modDate, PdfCommon::DateTimeAppToPdf(before.infoMap.value(PdfDocInfo::ModificationDate).toDateTime()));
        // Undoing the only command brings the stack back to where it started, and the document
        // must count as unmodified again.
        QVERIFY(!controller->isModify());

        // Undo and redo queue two writes; the last one queued wins.
        controller->undoStack()->redo();
        // No idle() stands between the three calls, as waiting would test the writes one by one
        // and not their order in the queue.
        controller->undoStack()->undo();
        controller->undoStack()->redo();
        QVERIFY(idle(*controller));
        QCOMPARE(engineInfo(*controller).title, QStringLiteral("Title ü"));
        controller->release();
    }

    void savedFileCarriesTheNewValues_data()
    {
        QTest::addColumn<QList<QByteArray>>("extraObjects");
        QTest::addColumn<QByteArray>("trailerInfo");
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("gone");
        const QByteArray packet =
            "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
            "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
            "<rdf:Description rdf:about='' xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/' pdfaid:part='1' "
            "pdfaid:conformance='B' xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
            "xmp:MetadataDate='2019-01-06T07:50:10-06:00'>"
            "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Old title</rdf:li></rdf:Alt></dc:title>"
            "<dc:creator><rdf:Seq><rdf:li>Old author</rdf:li><rdf:li>Second</rdf:li></rdf:Seq></dc:creator>"
            "<dc:subject><rdf:Bag><rdf:li>old</rdf:li><rdf:li>words</rdf:li></rdf:Bag></dc:subject>"
            "<pdf:Keywords>old, words</pdf:Keywords><xmp:ModifyDate>2019-01-06T07:50:10-06:00</xmp:ModifyDate>"
            "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
        // The file has no XMP packet, so /Metadata among the unwanted parts checks that the save
        // does not add one. Entries the command does not know, such as /Custom, must survive.
        QTest::newRow("information dictionary in the trailer")
            << QList<QByteArray>() << QByteArray("<< /Title (abc) /Author (Old author) /Custom (keep me) >>")
            << QByteArray()
            << QStringList{"/Title (New <title>)", "/Author (New author)", "/Custom (keep me)"}
            << QStringList{"(abc)", "(Old author)", "/Metadata"};
        // The title is object 4, the first one after the three fixed objects. Once replaced, the
        // old string must no longer be reachable from the trailer.
        QTest::newRow("its title an indirect string")
            << QList<QByteArray>{"(abc)"} << QByteArray("<< /Title 4 0 R /Custom (keep me) >>") << QByteArray()
            << QStringList{"/Title (New <title>)", "/Custom (keep me)"} << QStringList{"(abc)", "/Metadata"};
        // Here object 4 is the dictionary and the packet becomes object 5. The keywords "new;
        // <words>" are split into two list entries and escaped for XML, and the single new author
        // replaces both old ones. With no subject set, no dc:description may appear. %1 stands for
        // the save's time stamp, filled in by the test.
        QTest::newRow("XMP packet beside the dictionary")
            << QList<QByteArray>{"<< /Title (Old title) /Author (Old author) >>"} << QByteArray("4 0 R") << packet
            << QStringList{"<rdf:li xml:lang='x-default'>New &lt;title&gt;</rdf:li>",
                           "<dc:creator><rdf:Seq><rdf:li>New author</rdf:li></rdf:Seq></dc:creator>",
                           "<pdf:Keywords>new; &lt;words&gt;</pdf:Keywords>",
                           "<dc:subject><rdf:Bag><rdf:li>new</rdf:li><rdf:li>&lt;words&gt;</rdf:li></rdf:Bag>",
                           "<xmp:ModifyDate>%1</xmp:ModifyDate>",
                           "xmp:MetadataDate=\"%1\"", "pdfaid:part='1'", "/Author (New author)"}
            << QStringList{"Old title", "Old author",  "Second",     "old, words",
                           "2019-01-06", "dc:description", "<rdf:li>old"};
    }

    void savedFileCarriesTheNewValues()
    {
        QFETCH(QList<QByteArray>, extraObjects);
        QFETCH(QByteArray, trailerInfo);
        QFETCH(QByteArray, packet);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, gone);
        QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"};
        objects += extraObjects;
        // Objects are numbered by position from 1, so after appending, the size of the list is the
        // packet's own number: 3 fixed, 1 extra and the packet give 5. Taking the size before
        // appending would point /Metadata at the wrong object.
        if (!packet.isEmpty()) {
            objects += xmpStream(packet);
            objects[0] = "<< /Type /Catalog /Pages 2 0 R /Metadata " + QByteArray::number(objects.size()) + " 0 R >>";
        }
        const QString name = QStringLiteral("info %1.pdf").arg(QTest::currentDataTag());
        // trailerInfo is either a whole dictionary or a reference such as 4 0 R; both are valid
        // after /Info.
        const QString path = PdfFixtures::writeRaw(m_dir.path(), name, objects, "/Root 1 0 R /Info " + trailerInfo);
        QVERIFY(!path.isEmpty());
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QCOMPARE(openAndWait(*controller, path), OpenResult::Opened);
        PdfDocInfo after = controller->docInfo();
        after.infoMap.insert(PdfDocInfo::Title, QStringLiteral("New <title>"));
        after.infoMap.insert(PdfDocInfo::Author, QStringLiteral("New author"));
        after.infoMap.insert(PdfDocInfo::Keywords, QStringLiteral("new; <words>"));
        controller->undoStack()->push(new SetPropertiesCommand(controller->docInfo(), after, controller));
        // The queued write has to be in the document before the save starts, or the file could
        // still get the old values.
        QVERIFY(idle(*controller));
        QSignalSpy finished(controller.data(), &DocBusinessController::saveFileFinish);
        controller->onSaveFile(SaveActionNone);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QCOMPARE(finished.first().first().value<DocSaveRspParam>().result, SaveResult::Saved);
        controller->release();

        QCOMPARE(PdfFixtures::qpdfProblems(path), QString());
        const QString text = reachableText(path);
        // The save stamps its own modification date; the packet's dates follow it.
        static const QRegularExpression modDate(
            QStringLiteral("/ModDate \\(D:(\\d{4})(\\d\\d)(\\d\\d)(\\d\\d)(\\d\\d)(\\d\\d)([+-])(\\d\\d)'(\\d\\d)"));
        // The groups are year, month, day, hour, minute, second, sign, zone hours and zone
        // minutes. For example D:20240305102030+01'00 gives 2024-03-05T10:20:30+01:00 below.
        const QRegularExpressionMatch stamp = modDate.match(text);
        QVERIFY(stamp.hasMatch());
        // A zone of zero hours and zero minutes is expected as Z in the packet, whatever its sign.
        const QString zone = stamp.captured(8) == QLatin1String("00") && stamp.captured(9) == QLatin1String("00")
                                 ? QStringLiteral("Z")
                                 : stamp.captured(7) + stamp.captured(8) + QLatin1Char(':') + stamp.captured(9);
        const QString xmpStamp = QStringLiteral("%1-%2-%3T%4:%5:%6")
                                     .arg(stamp.captured(1), stamp.captured(2), stamp.captured(3), stamp.captured(4),
                                          stamp.captured(5), stamp.captured(6))
                                 + zone;
        // Taken by value because the placeholder is replaced in place; parts without %1 stay as
        // they are.
        for (QString part : expected) {
            part.replace(QStringLiteral("%1"), xmpStamp);
            QVERIFY2(text.contains(part), qPrintable(part));
        }
        for (const QString &part : gone)
            QVERIFY2(!text.contains(part), qPrintable(part));
    }

    void missingEntryIsWrittenEmpty()
    {
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QCOMPARE(openAndWait(*controller, m_path), OpenResult::Opened);
        // The file need not have a subject: before only has to contain one so that the command
        // sees an entry that after lacks.
        PdfDocInfo before = controller->docInfo();
        before.infoMap.insert(PdfDocInfo::Subject, QStringLiteral("was there"));
        PdfDocInfo after = before;
        after.infoMap.remove(PdfDocInfo::Subject);
        controller->undoStack()->push(new SetPropertiesCommand(before, after, controller));
        QVERIFY(idle(*controller));
        QCOMPARE(engineInfo(*controller).subject, QString());
        // The key itself must be checked, because value() on a missing key also turns into an
        // empty string and the next comparison would pass without it.
        QVERIFY(controller->docInfo().infoMap.contains(PdfDocInfo::Subject));
        QCOMPARE(controller->docInfo().infoMap.value(PdfDocInfo::Subject).toString(), QString());
        controller->release();
    }
};

VYX_TEST_MAIN(tst_SetPropertiesCommand)
#include "tst_setpropertiescommand.moc"
