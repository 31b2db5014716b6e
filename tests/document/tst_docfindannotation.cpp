#include "document/docbusinesscontroller.h"

#include "annotrecord/annotdata.h"
#include "document/docfindannotationtask.h"
#include "fixtures/pdffixtures.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class tst_DocFindAnnotation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(testenv::startEngine());
        QVERIFY(m_dir.isValid());
        // A square at 100..200 x 600..700 of a US Letter page: view y 92..192.
        m_path = PdfFixtures::writeWithAnnotation(m_dir.path(), QStringLiteral("square.pdf"),
                                                  PdfFixtures::numberedPages(2), "Square", QRectF(100, 600, 100, 100));
        QVERIFY(!m_path.isEmpty());
    }
    void cleanupTestCase() { QVERIFY(testenv::stopEngine()); }
    void findsTheAnnotationUnderThePoint();

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// A hit answers the record built on the task thread; a miss answers a null record; a page the document does not
// have queues nothing (the later request's answer is the only one).
void tst_DocFindAnnotation::findsTheAnnotationUnderThePoint()
{
    DocBusinessController controller;
    QSignalSpy opened(&controller, &DocBusinessController::openFileFinish);
    controller.onOpenFile(m_path, QString());
    QVERIFY(opened.wait(30000));
    QCOMPARE(opened.first().first().value<DocOpenRspParam>().result, OpenResult::Opened);

    const QRectF view(0, 0, 612, 792);
    QSignalSpy found(&controller, &DocBusinessController::ToFindAnnotationFinished);
    controller.onFindAnnotationTask(QPointF(150, 150), 0, view);
    QVERIFY(found.wait(10000));
    auto record = found.first().first().value<DocFindAnnotationRspParam>().annotation;
    QVERIFY(record);
    QCOMPARE(int(record->type), int(vyx::AnnotRectangle));
    QVERIFY(record->handle);
    QCOMPARE(record->pageIndex, 0);
    QCOMPARE(record->rect, QRectF(100, 92, 100, 100));
    QCOMPARE(record->color, QColor(255, 0, 0));

    found.clear();
    controller.onFindAnnotationTask(QPointF(150, 150), 99, view);
    controller.onFindAnnotationTask(QPointF(300, 500), 0, view);
    QVERIFY(found.wait(10000));
    QCOMPARE(found.size(), 1);
    QVERIFY(!found.first().first().value<DocFindAnnotationRspParam>().annotation);
}

VYX_TEST_MAIN(tst_DocFindAnnotation)
#include "tst_docfindannotation.moc"
