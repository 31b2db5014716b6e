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
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

using namespace savetest;

namespace {

struct EngineInfo
{
    QString title, subject, keywords, author, producer, creator;
    QByteArray modDate, creationDate;
};

EngineInfo engineInfo(DocBusinessController &controller)
{
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    IDocument *doc = controller.doc()->handle();
    return {QString::fromUtf8(doc->getTitle()),    QString::fromUtf8(doc->getSubject()),
            QString::fromUtf8(doc->getKeywords()), QString::fromUtf8(doc->getAuthor()),
            QString::fromUtf8(doc->getProducer()), QString::fromUtf8(doc->getCreator()),
            doc->getModDate(),                     doc->getCreationDate()};
}

bool idle(DocBusinessController &controller)
{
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
        const PdfDocInfo before = controller->docInfo();
        const EngineInfo original = engineInfo(*controller);

        PdfDocInfo after = before;
        const QDateTime stamp(QDate(2024, 3, 5), QTime(10, 20, 30));
        after.infoMap.insert(PdfDocInfo::Title, QStringLiteral("Title ü"));
        after.infoMap.insert(PdfDocInfo::Subject, QStringLiteral("Subject"));
        after.infoMap.insert(PdfDocInfo::Keywords, QStringLiteral("one, two"));
        after.infoMap.insert(PdfDocInfo::Author, QStringLiteral("Author"));
        after.infoMap.insert(PdfDocInfo::Producer, QStringLiteral("ignored producer"));
        after.infoMap.insert(PdfDocInfo::ModificationDate, stamp);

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
        QCOMPARE(now.modDate, PdfCommon::DateTimeAppToPdf(before.infoMap.value(PdfDocInfo::ModificationDate).toDateTime()));
        QVERIFY(!controller->isModify());

        // Undo and redo queue two writes; the last one queued wins.
        controller->undoStack()->redo();
        controller->undoStack()->undo();
        controller->undoStack()->redo();
        QVERIFY(idle(*controller));
        QCOMPARE(engineInfo(*controller).title, QStringLiteral("Title ü"));
        controller->release();
    }

    void missingEntryIsWrittenEmpty()
    {
        QSharedPointer<DocBusinessController> controller(new DocBusinessController);
        QCOMPARE(openAndWait(*controller, m_path), OpenResult::Opened);
        PdfDocInfo before = controller->docInfo();
        before.infoMap.insert(PdfDocInfo::Subject, QStringLiteral("was there"));
        PdfDocInfo after = before;
        after.infoMap.remove(PdfDocInfo::Subject);
        controller->undoStack()->push(new SetPropertiesCommand(before, after, controller));
        QVERIFY(idle(*controller));
        QCOMPARE(engineInfo(*controller).subject, QString());
        QVERIFY(controller->docInfo().infoMap.contains(PdfDocInfo::Subject));
        QCOMPARE(controller->docInfo().infoMap.value(PdfDocInfo::Subject).toString(), QString());
        controller->release();
    }
};

VYX_TEST_MAIN(tst_SetPropertiesCommand)
#include "tst_setpropertiescommand.moc"
