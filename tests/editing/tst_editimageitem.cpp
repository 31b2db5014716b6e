#include "editsession.h"
#include "support/testenv.h"

#include "app/enginelocker.h"
#include "editing/editimageitem.h"
#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <pdfengine/ipage.h>
#include <pdfengine/pageimages.h>

#include <QResource>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

using edittest::Session;

namespace {

// The page's images in page space, as the engine lists them now.
QList<QRectF> boundsOf(Session &s)
{
    EngineLocker lock;
    QList<VYX_PageImage> images;
    if (!VYX_GetPageImages(s.page(0)->page()->handle(), &images))
        return {};
    QList<QRectF> bounds;
    for (const VYX_PageImage &image : images)
        bounds.append(image.bounds);
    return bounds;
}

bool near(const QRectF &a, const QRectF &b)
{
    return std::abs(a.left() - b.left()) < 0.05 && std::abs(a.top() - b.top()) < 0.05 &&
           std::abs(a.width() - b.width()) < 0.05 && std::abs(a.height() - b.height()) < 0.05;
}

} // namespace

class tst_EditImageItem : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(testenv::startEngine());
        edittest::installMakers();
        QVERIFY(m_dir.isValid());
        QVERIFY(QResource::registerResource(testenv::appBinDir() + QStringLiteral("/res/generalres.rcc")));
        m_pdf = PdfFixtures::writeContents(m_dir.path(), QStringLiteral("images.pdf"),
                                           {"BT /F1 12 Tf 72 700 Td (Hello images) Tj ET\n"
                                            "q 100 0 0 50 72 500 cm /Im1 Do Q\n"
                                            "q 40 0 0 40 300 300 cm /Im1 Do Q\n"});
        QVERIFY(!m_pdf.isEmpty());
    }

    // A click selects the image under it alone; a drag moves it by the pointer's way in one undo step, which undo
    // takes back and redo repeats.
    void clickSelectsDragMoves()
    {
        Session s;
        QVERIFY(s.openDocument(m_pdf, 1.0));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        QList<EditImageItem *> items = EditImageItem::itemsOf(s.page(0));
        QCOMPARE(items.size(), 2);
        const QList<QRectF> before = boundsOf(s);
        QCOMPARE(before.size(), 2);

        const QPoint centre = s.at(0, items[1]->frame().boundingRect().center());
        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        QVERIFY(items[1]->isImageSelected());
        QVERIFY(!items[0]->isImageSelected());

        QSharedPointer<QUndoStack> stack = s.page(0)->undoStack();
        const int steps = stack->count();
        QTest::mousePress(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseMove(s.view->viewport(), centre + QPoint(15, 5));
        QTest::mouseMove(s.view->viewport(), centre + QPoint(30, 10));
        QTest::mouseRelease(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, centre + QPoint(30, 10));
        QCOMPARE(stack->count(), steps + 1);
        QList<QRectF> after = boundsOf(s);
        QCOMPARE(after.size(), 2);
        // Page space has y upwards: down on screen is down the page.
        QVERIFY(near(after[1], before[1].translated(30, -10)));
        QVERIFY(near(after[0], before[0]));
        items = EditImageItem::itemsOf(s.page(0));
        QVERIFY(items[1]->isImageSelected());
        QVERIFY(items[1]->transform().isIdentity());

        stack->undo();
        QVERIFY(near(boundsOf(s)[1], before[1]));
        stack->redo();
        QVERIFY(near(boundsOf(s)[1], before[1].translated(30, -10)));
    }

    // The rotate handle dragged a quarter round the centre turns the image by a quarter (with Shift, by steps).
    void rotateHandleTurns()
    {
        Session s;
        QVERIFY(s.openDocument(m_pdf, 1.0));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        QList<EditImageItem *> items = EditImageItem::itemsOf(s.page(0));
        QCOMPARE(items.size(), 2);
        const QRectF was = boundsOf(s)[0];
        const QPointF c = items[0]->frame().boundingRect().center();
        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, s.at(0, c));
        QVERIFY(items[0]->isImageSelected());
        const QPointF handle = items[0]->rotateHandleRect().center();
        const double radius = QLineF(c, handle).length();
        QTest::mousePress(s.view->viewport(), Qt::LeftButton, Qt::NoModifier, s.at(0, handle));
        QTest::mouseMove(s.view->viewport(), s.at(0, c + QPointF(radius * 0.7, -radius * 0.7)));
        QTest::mouseMove(s.view->viewport(), s.at(0, c + QPointF(radius, 1)));
        QTest::mouseRelease(s.view->viewport(), Qt::LeftButton, Qt::ShiftModifier, s.at(0, c + QPointF(radius, 1)));
        const QRectF now = boundsOf(s)[0];
        QVERIFY2(std::abs(now.width() - was.height()) < 0.5 && std::abs(now.height() - was.width()) < 0.5,
                 qPrintable(QStringLiteral("%1 x %2").arg(now.width()).arg(now.height())));
        QVERIFY(std::abs(now.center().x() - was.center().x()) < 0.5);
        QVERIFY(std::abs(now.center().y() - was.center().y()) < 0.5);
    }

    // Delete removes the selected image in one step; undo brings it back where it was.
    void deleteKey()
    {
        Session s;
        QVERIFY(s.openDocument(m_pdf, 1.0));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        QList<EditImageItem *> items = EditImageItem::itemsOf(s.page(0));
        QCOMPARE(items.size(), 2);
        const QList<QRectF> before = boundsOf(s);
        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          s.at(0, items[0]->frame().boundingRect().center()));
        QVERIFY(items[0]->isImageSelected());
        QTest::keyClick(s.view->viewport(), Qt::Key_Delete);
        QCOMPARE(boundsOf(s).size(), 1);
        QVERIFY(near(boundsOf(s)[0], before[1]));
        QTRY_COMPARE(EditImageItem::itemsOf(s.page(0)).size(), 1);
        s.page(0)->undoStack()->undo();
        QCOMPARE(boundsOf(s).size(), 2);
        QVERIFY(near(boundsOf(s)[0], before[0]));
        QCOMPARE(EditImageItem::itemsOf(s.page(0)).size(), 2);
    }

    // Leaving the edit mode takes the frames away.
    void leaveMode()
    {
        Session s;
        QVERIFY(s.openDocument(m_pdf, 1.0));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        QCOMPARE(EditImageItem::itemsOf(s.page(0)).size(), 2);
        s.controller->setMode(PDFModeRead, ModeNoTool);
        QCoreApplication::processEvents();
        QTRY_COMPARE(EditImageItem::itemsOf(s.page(0)).size(), 0);
    }

private:
    QTemporaryDir m_dir;
    QString m_pdf;
};

VYX_TEST_MAIN(tst_EditImageItem)
#include "tst_editimageitem.moc"
