#include "annotation/annotmodemanager.h"
#include "annotation/markupitems.h"
#include "annotation/modemanagers.h"
#include "annotation/stickeritem.h"
#include "app/framework.h"
#include "app/singleton.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfbase.h"
#include "document/bus/messagecenter.h"
#include "document/bus/notifymessage.h"
#include "document/bus/signalcenter.h"
#include "document/pagetextstore.h"
#include "document/pdfdocument.h"
#include "mainwindow/doctabpage.h"
#include "pages/cropbtnwidget.h"
#include "pages/cropmodemanager.h"
#include "pages/croppage.h"
#include "pages/pagemanageitem.h"
#include "pages/pagemanageview.h"
#include "pages/pagemanagewidget.h"
#include "pages/selectajustdlg.h"
#include "ribbon/docpageribbontabbar.h"
#include "support/testmain.h"
#include "view/documentview.h"
#include "view/pageitem.h"

#include "fixtures/pdffixtures.h"
#include "mainwindow/doctestenv.h"
#include "support/docsession.h"

#include <pagelayout/rendermanager.h>
#include <pagelayout/renderutil.h>
#include <pdfengine/iannot.h>
#include <pdfengine/ipage.h>

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMutexLocker>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUndoStack>
#include <QtTest>

using testsupport::DocSession;

namespace {

using Box = QList<double>;

// The /CropBox of each page of a file as qpdf reads it; an empty entry for a page without one.
QList<Box> qpdfCropBoxes(const QString &path)
{
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--json"), path});
    if (!qpdf.waitForFinished(30000))
        return {};
    const QJsonObject json = QJsonDocument::fromJson(qpdf.readAllStandardOutput()).object();
    const QJsonObject objects = json.value(QStringLiteral("qpdf")).toArray().at(1).toObject();
    QList<Box> boxes;
    for (const QJsonValue &page : json.value(QStringLiteral("pages")).toArray()) {
        const QJsonObject dict =
            objects.value(QStringLiteral("obj:") + page.toObject().value(QStringLiteral("object")).toString())
                .toObject()
                .value(QStringLiteral("value"))
                .toObject();
        Box box;
        for (const QJsonValue &v : dict.value(QStringLiteral("/CropBox")).toArray())
            box.append(v.toDouble());
        boxes.append(box);
    }
    return boxes;
}

// An empty expected box: the page has no crop box.
bool sameBox(const Box &actual, const Box &expected)
{
    if (expected.isEmpty())
        return actual.isEmpty();
    if (actual.size() != 4 || expected.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i)
        if (std::abs(actual.at(i) - expected.at(i)) > 0.01)
            return false;
    return true;
}

// Counts the crop-changed and pages-modified messages of a document.
class MessageCounter : public NotifyMessage
{
public:
    void onMessageNotify(vyx::MessageType type, const QSharedPointer<vyx::NotifyMsg> &msg) override
    {
        if (type == vyx::MsgPageCrop) {
            crop += msg->pages;
            ++cropMessages;
        }
        else if (type == vyx::MsgPageModify)
            modified += msg->pages;
    }
    QList<int> crop;
    QList<int> modified;
    int cropMessages = 0;
};

} // namespace

class tst_CropBtnWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(doctestenv::start());
        installModeManagers();
        installPageModeManagers();
        installMarkupItems();
        QVERIFY(m_dir.isValid());
    }
    void cleanupTestCase() { doctestenv::stop(); }

    void applyUndoRedo_data();
    void applyUndoRedo();
    void applyCropsEveryListedPage();
    void allPagesTakeTheSameMarginsOnEachPage_data();
    void allPagesTakeTheSameMarginsOnEachPage();
    void draggedFrameTakesTheSamePlaceOnEachPage_data();
    void draggedFrameTakesTheSamePlaceOnEachPage();
    void fractionalPageKeepsItsUntouchedEdges_data();
    void fractionalPageKeepsItsUntouchedEdges();
    void applyWithoutRectanglePushesNothing();
    void cropFromThePageMenu();
    void organiserRedrawsACropUndoneOrRedone();
    void stickerFollowsThePageGeometry_data();
    void stickerFollowsThePageGeometry();
    void settingsDialogFramedBesideTheButtons_data();
    void settingsDialogFramedBesideTheButtons();
    void escapeCancelsTheSettingsDialogOnly_data();
    void escapeCancelsTheSettingsDialogOnly();

private:
    // One page of media box 0 0 400 600 (or the given one) with the given crop box entry and rotation.
    QString onePage(const QString &name, const QByteArray &cropBox, int rotate,
                    const QByteArray &mediaBox = QByteArray("[0 0 400 600]"))
    {
        QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox + " ";
        if (!cropBox.isEmpty())
            page += "/CropBox " + cropBox + " ";
        page += "/Rotate " + QByteArray::number(rotate) + " >>";
        return PdfFixtures::writeRaw(m_dir.path(), name,
                                     {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      page},
                                     "/Root 1 0 R");
    }
    Box savedBox(DocBusinessController *controller, const QString &name)
    {
        const QString path = m_dir.filePath(name);
        {
            QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
            if (controller->doc()->saveAs(path, 14) != SaveResult::Saved)
                return {-1}; // no page's box, nor none
        }
        const QList<Box> boxes = qpdfCropBoxes(path);
        return boxes.isEmpty() ? Box() : boxes.first();
    }
    // The tab with path open, shown at a size that holds the crop buttons and dialogs.
    static bool showOpened(DocTabPage &tab, const QString &path)
    {
        if (doctestenv::openAndWait(tab, path) != OpenResult::Opened)
            return false;
        tab.resize(1300, 900);
        tab.show();
        return QTest::qWaitForWindowExposed(&tab);
    }
    // A file of the given page dictionary entries, one page each.
    QString pagesOf(const QString &name, const QList<QByteArray> &pages)
    {
        QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", QByteArray()};
        QByteArray kids;
        for (const QByteArray &page : pages) {
            kids += QByteArray::number(objects.size() + 1) + " 0 R ";
            objects.append("<< /Type /Page /Parent 2 0 R " + page + " >>");
        }
        objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>";
        return PdfFixtures::writeRaw(m_dir.path(), name, objects, "/Root 1 0 R");
    }
    // Saves the document as name and compares each page's crop box with the expected one.
    void compareSavedBoxes(DocBusinessController *controller, const QString &name, const QList<Box> &expected)
    {
        const QString saved = m_dir.filePath(name);
        {
            QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
            QCOMPARE(controller->doc()->saveAs(saved, 14), SaveResult::Saved);
        }
        const QList<Box> boxes = qpdfCropBoxes(saved);
        QCOMPARE(boxes.size(), expected.size());
        for (int i = 0; i < boxes.size(); ++i)
            QVERIFY2(sameBox(boxes.at(i), expected.at(i)), qPrintable(QStringLiteral("page %1: %2 %3 %4 %5")
                                                                          .arg(i + 1)
                                                                          .arg(boxes.at(i).value(0))
                                                                          .arg(boxes.at(i).value(1))
                                                                          .arg(boxes.at(i).value(2))
                                                                          .arg(boxes.at(i).value(3))));
    }
    static void pressApply(CropBtnWidget *buttons)
    {
        QTest::mousePress(buttons->applyButton(), Qt::LeftButton);
        QTest::mouseRelease(buttons->applyButton(), Qt::LeftButton);
    }

    QTemporaryDir m_dir;
};

void tst_CropBtnWidget::applyUndoRedo_data()
{
    QTest::addColumn<QByteArray>("cropBox");
    QTest::addColumn<int>("rotate");
    QTest::addColumn<Box>("cropped");
    QTest::addColumn<Box>("before");
    // Margins on screen: left 10, top 20, right 30, bottom 40 points.
    // A page without a crop box has none again once the crop is undone.
    const Box media{0, 0, 400, 600};
    const Box none;
    QTest::newRow("upright") << QByteArray() << 0 << Box{10, 40, 370, 580} << none;
    QTest::newRow("a quarter turn") << QByteArray() << 90 << Box{20, 10, 360, 570} << none;
    QTest::newRow("half a turn") << QByteArray() << 180 << Box{30, 20, 390, 560} << none;
    QTest::newRow("three quarter turns") << QByteArray() << 270 << Box{40, 30, 380, 590} << none;
    // A zero-width crop box counts as none.
    QTest::newRow("zero-width crop box: the media box") << QByteArray("[50 50 50 550]") << 0 << Box{10, 40, 370, 580}
                                                        << none;
    QTest::newRow("crop box inside the media box") << QByteArray("[100 100 300 500]") << 0
                                                   << Box{110, 140, 270, 480} << Box{100, 100, 300, 500};
    QTest::newRow("crop box beyond the media box") << QByteArray("[-100 -100 500 700]") << 0
                                                   << Box{10, 40, 370, 580} << media;
}

void tst_CropBtnWidget::applyUndoRedo()
{
    QFETCH(QByteArray, cropBox);
    QFETCH(int, rotate);
    QFETCH(Box, cropped);
    QFETCH(Box, before);
    const QString path = onePage(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".pdf"), cropBox, rotate);
    DocSession session;
    QVERIFY(session.openDocument(path));
    auto crop = qSharedPointerObjectCast<CropModeManager>(session.controller->getModePtr(PDFModeCrop));
    session.controller->setMode(PDFModeCrop, ModeNoTool);
    crop->setCropEnabled(true);
    MessageCounter messages;
    session.controller->messageCenter()->subscribeMessage(
        QFlags<vyx::MessageType>(vyx::MsgPageCrop) | vyx::MsgPageModify, &messages);

    PageItem *page = session.page(0);
    const QSizeF size = page->size();
    page->SetSelected(true);
    CropPage *frame = CropPage::of(page);
    frame->SetCropRectF(QRectF(10, 20, size.width() - 40, size.height() - 60), true);
    pressApply(crop->GetCropBtnWidget());

    QCOMPARE(session.controller->undoStack()->count(), 1);
    QCOMPARE(page->size(), QSizeF(size.width() - 40, size.height() - 60));
    QVERIFY(frame->isCropRectEmpty());
    QCOMPARE(messages.crop, QList<int>{0});
    QCOMPARE(messages.modified, QList<int>{0});
    const Box applied = savedBox(session.controller.data(), QStringLiteral("applied.pdf"));
    QVERIFY2(sameBox(applied, cropped), qPrintable(QStringLiteral("%1").arg(applied.size())));

    session.controller->undoStack()->undo();
    QCOMPARE(page->size(), size);
    QVERIFY(sameBox(savedBox(session.controller.data(), QStringLiteral("undone.pdf")), before));
    session.controller->undoStack()->redo();
    QCOMPARE(page->size(), QSizeF(size.width() - 40, size.height() - 60));
    QVERIFY(sameBox(savedBox(session.controller.data(), QStringLiteral("redone.pdf")), cropped));
    session.controller->undoStack()->undo();
    QVERIFY(sameBox(savedBox(session.controller.data(), QStringLiteral("undone-again.pdf")), before));
}

void tst_CropBtnWidget::fractionalPageKeepsItsUntouchedEdges_data()
{
    QTest::addColumn<int>("rotate");
    QTest::addColumn<double>("left"); // how far the left edge is moved in, in points
    QTest::addColumn<Box>("cropped"); // after the first apply and again after a second, untouched one
    // An untouched frame changes nothing: no crop box is written and no undo step made.
    QTest::newRow("untouched") << 0 << 0.0 << Box();
    QTest::newRow("left edge in") << 0 << 10.0 << Box{10, 0, 595.276, 841.89};
    QTest::newRow("a quarter turn, untouched") << 90 << 0.0 << Box();
}

// A page whose size has fractions (A4 in points): the crop frame is the page rounded to whole units, and the
// sides the user left where they were stay exactly where they were, over repeated applies.
void tst_CropBtnWidget::fractionalPageKeepsItsUntouchedEdges()
{
    QFETCH(int, rotate);
    QFETCH(double, left);
    QFETCH(Box, cropped);
    const QString path = onePage(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".pdf"), QByteArray(),
                                 rotate, "[0 0 595.276 841.89]");
    DocSession session;
    QVERIFY(session.openDocument(path));
    auto crop = qSharedPointerObjectCast<CropModeManager>(session.controller->getModePtr(PDFModeCrop));
    for (int round = 0; round < 2; ++round) {
        session.controller->setMode(PDFModeCrop, ModeNoTool);
        crop->setCropEnabled(true);
        PageItem *page = session.page(0);
        page->SetSelected(true);
        // As the crop mode starts a page: the rectangle over the whole page.
        const QRectF whole = page->boundingRect();
        CropPage::of(page)->SetCropRectF(round == 0 ? whole.adjusted(left, 0, 0, 0) : whole, true);
        pressApply(crop->GetCropBtnWidget());
        QCOMPARE(session.controller->undoStack()->count(), cropped.isEmpty() ? 0 : 1);
        const Box saved = savedBox(session.controller.data(), QStringLiteral("%1-%2.pdf").arg(round).arg(rotate));
        QVERIFY2(sameBox(saved, cropped),
                 qPrintable(QStringLiteral("round %1: %2 %3 %4 %5")
                                .arg(round)
                                .arg(saved.value(0))
                                .arg(saved.value(1))
                                .arg(saved.value(2))
                                .arg(saved.value(3))));
    }
}

void tst_CropBtnWidget::applyCropsEveryListedPage()
{
    QList<PdfFixtures::PageSpec> specs(3);
    specs[0].size = QSizeF(400, 600);
    specs[1].size = QSizeF(300, 300);
    specs[2].size = QSizeF(400, 600);
    const QString path = PdfFixtures::writePages(m_dir.path(), QStringLiteral("three.pdf"), specs);
    DocSession session;
    QVERIFY(session.openDocument(path));
    auto crop = qSharedPointerObjectCast<CropModeManager>(session.controller->getModePtr(PDFModeCrop));
    session.controller->setMode(PDFModeCrop, ModeNoTool);
    crop->setCropEnabled(true);
    MessageCounter messages;
    session.controller->messageCenter()->subscribeMessage(
        QFlags<vyx::MessageType>(vyx::MsgPageCrop) | vyx::MsgPageModify, &messages);
    session.view->cropPageItemInsert({0, 1, 2});
    PageItem *first = session.page(0);
    first->SetSelected(true);
    CropPage::of(first)->restoreCropRectF(QRectF(50, 50, 200, 200));
    CropPage::of(first)->UpdateCropRectF();
    // Only a text already made is made again; a crop of many pages reads no text of the others.
    QSharedPointer<PageTextStore> texts = session.controller->pageTextStore();
    session.controller->updatePageText(1);
    const int made = texts->textsMade();
    pressApply(crop->GetCropBtnWidget());

    QCOMPARE(session.controller->undoStack()->count(), 1);
    QCOMPARE(texts->textsMade(), made + 1);
    QCOMPARE(texts->map().keys(), QList<int>({1}));
    QCOMPARE(messages.crop, QList<int>({0, 1, 2}));
    QCOMPARE(messages.cropMessages, 1);
    // A page the pointer never crossed got no crop cursor, and is given none (each costs the window a round trip).
    for (int i = 0; i < 3; ++i)
        QVERIFY(!session.page(i)->hasCursor());
    QVERIFY(messages.modified.isEmpty());
    QVERIFY(session.view->cropPageItemList().isEmpty());
    for (int i = 0; i < 3; ++i)
        QCOMPARE(session.page(i)->size(), QSizeF(200, 200));
    session.controller->undoStack()->undo();
    QCOMPARE(session.page(0)->size(), QSizeF(400, 600));
    QCOMPARE(session.page(1)->size(), QSizeF(300, 300));
    QCOMPARE(session.page(2)->size(), QSizeF(400, 600));
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    const PDSDK_FloatRect box = session.controller->getPageHandle(1)->getCropBox();
    // The page had no crop box, and has none again.
    QCOMPARE(QList<float>({box.x1, box.y1, box.x2, box.y2}), QList<float>({0, 0, 0, 0}));
}

// "All Pages" in the margins dialog takes the margins set on the current page off every page's shown box (its crop
// box, else its media box), as the page is shown and at the same length, whatever each page's crop box, turn and
// user unit. A side the rectangle leaves untrimmed stays untrimmed on a page of another shape.
void tst_CropBtnWidget::allPagesTakeTheSameMarginsOnEachPage_data()
{
    QTest::addColumn<QList<QByteArray>>("pages"); // page dictionary entries
    QTest::addColumn<int>("current");             // the page the rectangle is set on
    QTest::addColumn<QMarginsF>("margins");       // of the rectangle within the current page's frame, in points
    QTest::addColumn<QList<Box>>("expected");
    const QList<QByteArray> mixed{"/MediaBox [0 0 400 600] /CropBox [100 0 400 600]",
                                  "/MediaBox [0 0 400 600] /Rotate 90", "/MediaBox [0 0 400 600]",
                                  "/MediaBox [0 0 400 600] /Rotate 270", "/MediaBox [0 0 400 600] /Rotate 180"};
    QTest::newRow("inset on every side")
        << mixed << 0 << QMarginsF(20, 20, 20, 20)
        << QList<Box>{{120, 20, 380, 580}, {20, 20, 380, 580}, {20, 20, 380, 580}, {20, 20, 380, 580},
                      {20, 20, 380, 580}};
    QTest::newRow("top and left only")
        << mixed << 0 << QMarginsF(20, 20, 0, 0)
        << QList<Box>{{120, 0, 400, 580}, {20, 20, 400, 600}, {20, 0, 400, 580}, {0, 0, 380, 580}, {0, 20, 380, 600}};
    // A top margin of 56 points: off the top of what each page shows.
    const QList<QByteArray> boxes{"/MediaBox [0 0 400 600]", "/MediaBox [0 0 400 600] /CropBox [50 100 350 500]",
                                  "/MediaBox [0 0 400 600] /Rotate 90",
                                  "/MediaBox [100 200 500 800] /CropBox [150 250 450 700]",
                                  "/MediaBox [0 0 200 300] /UserUnit 2"};
    const QList<Box> topCut{
        {0, 0, 400, 544}, {50, 100, 350, 444}, {56, 0, 400, 600}, {150, 250, 450, 644}, {0, 0, 200, 272}};
    const QMarginsF top(0, 56, 0, 0);
    QTest::newRow("top margin from a page without a crop box") << boxes << 0 << top << topCut;
    QTest::newRow("top margin from a cropped page") << boxes << 1 << top << topCut;
    QTest::newRow("top margin from a turned page") << boxes << 2 << top << topCut;
    QTest::newRow("top margin from a cropped page off the origin") << boxes << 3 << top << topCut;
    QTest::newRow("top margin from a page in user units") << boxes << 4 << top << topCut;
    // A bottom margin set on a smaller page: off the bottom of every page, not the smaller page's height kept.
    const QList<QByteArray> sizes{"/MediaBox [0 0 400 600]", "/MediaBox [0 0 400 600] /CropBox [0 0 200 300]",
                                  "/MediaBox [0 0 400 600] /CropBox [50 100 350 500]"};
    QTest::newRow("bottom margin from a smaller page")
        << sizes << 1 << QMarginsF(0, 0, 0, 72) << QList<Box>{{0, 72, 400, 600}, {0, 72, 200, 300}, {50, 172, 350, 500}};
}

void tst_CropBtnWidget::allPagesTakeTheSameMarginsOnEachPage()
{
    QFETCH(QList<QByteArray>, pages);
    QFETCH(int, current);
    QFETCH(QMarginsF, margins);
    QFETCH(QList<Box>, expected);
    const QString path = pagesOf(QStringLiteral("mixed.pdf"), pages);
    DocSession session;
    QVERIFY(session.openDocument(path));
    auto crop = qSharedPointerObjectCast<CropModeManager>(session.controller->getModePtr(PDFModeCrop));
    session.controller->setMode(PDFModeCrop, ModeNoTool);
    crop->setCropEnabled(true);
    PageItem *own = session.page(current);
    own->SetSelected(true);
    const double scale = RenderUtil::winDpiScale();
    CropPage::of(own)->restoreCropRectF(QRectF(QPointF(0, 0), own->size()).marginsRemoved(margins * scale));
    SelectAjustDlg *dialog = crop->GetCropBtnWidget()->adjustDialog();
    dialog->SetPageItem(own);
    dialog->UpdateData();
    dialog->allPagesRadio()->click();
    dialog->slotOkBtn();
    QCOMPARE(session.view->cropPageItemList().size(), pages.size());
    pressApply(crop->GetCropBtnWidget());

    compareSavedBoxes(session.controller.data(), QStringLiteral("mixed-cropped.pdf"), expected);
}

// A frame dragged on one page, with every page cropped together: each other page takes the same rectangle of what
// it shows, from its top-left corner, cut to it; a page the rectangle misses is left as it is.
void tst_CropBtnWidget::draggedFrameTakesTheSamePlaceOnEachPage_data()
{
    QTest::addColumn<QList<QByteArray>>("pages");
    QTest::addColumn<int>("current");
    QTest::addColumn<QRectF>("dragged"); // in points, from the current page's top-left as shown
    QTest::addColumn<QList<Box>>("expected");
    const QList<QByteArray> mixed{"/MediaBox [0 0 612 792]",
                                  "/MediaBox [0 0 612 792] /Rotate 90",
                                  "/MediaBox [0 0 595 842]",
                                  "/MediaBox [0 0 612 792] /Rotate 270",
                                  "/MediaBox [0 0 612 792] /CropBox [36 72 576 720]",
                                  "/MediaBox [0 0 792 612]",
                                  "/MediaBox [0 0 400 60]"};
    // The top 100 points of a letter page: the top 100 points of every page, at most 612 wide; a page lower than
    // that is all inside it and stays whole.
    QTest::newRow("top strip from an upright page")
        << mixed << 0 << QRectF(0, 0, 612, 100)
        << QList<Box>{{0, 692, 612, 792}, {0, 0, 100, 612},    {0, 742, 595, 842}, {512, 180, 612, 792},
                      {36, 620, 576, 720}, {0, 512, 612, 612}, {}};
    QTest::newRow("top strip from a turned page")
        << mixed << 1 << QRectF(0, 0, 792, 100)
        << QList<Box>{{0, 692, 612, 792}, {0, 0, 100, 792},    {0, 742, 595, 842}, {512, 0, 612, 792},
                      {36, 620, 576, 720}, {0, 512, 792, 612}, {}};
    // Low on a letter page: cut to the bottom of the shorter pages; the low page lies above it and is left alone.
    QTest::newRow("a region some pages do not reach")
        << mixed << 0 << QRectF(100, 550, 400, 100)
        << QList<Box>{{100, 142, 500, 242}, {550, 100, 612, 500}, {100, 192, 500, 292}, {0, 292, 62, 692},
                      {136, 72, 536, 170},  {100, 0, 500, 62},    {}};
}

void tst_CropBtnWidget::draggedFrameTakesTheSamePlaceOnEachPage()
{
    QFETCH(QList<QByteArray>, pages);
    QFETCH(int, current);
    QFETCH(QRectF, dragged);
    QFETCH(QList<Box>, expected);
    DocSession session;
    QVERIFY(session.openDocument(pagesOf(QStringLiteral("dragged.pdf"), pages)));
    auto crop = qSharedPointerObjectCast<CropModeManager>(session.controller->getModePtr(PDFModeCrop));
    session.controller->setMode(PDFModeCrop, ModeNoTool);
    crop->setCropEnabled(true);
    // As the crop mode starts without chosen pages: all of them listed, each framed whole.
    QList<int> all;
    for (int i = 0; i < pages.size(); ++i)
        all.append(i);
    session.view->cropPageItemInsert(all);
    for (int i = 0; i < pages.size(); ++i)
        CropPage::of(session.page(i))->SetCropRectF(session.page(i)->boundingRect(), true);
    PageItem *own = session.page(current);
    own->SetSelected(true);
    CropPage *frame = CropPage::of(own);
    const double scale = RenderUtil::winDpiScale();
    frame->SetEdgeType(CropPage::TopLeft);
    frame->ResizeCropRectF(dragged.topLeft() * scale);
    frame->SetEdgeType(CropPage::BottomRight);
    frame->ResizeCropRectF(dragged.bottomRight() * scale);
    frame->UpdateCropRectF();
    pressApply(crop->GetCropBtnWidget());
    compareSavedBoxes(session.controller.data(), QStringLiteral("dragged-cropped.pdf"), expected);
}

void tst_CropBtnWidget::applyWithoutRectanglePushesNothing()
{
    const QString path = onePage(QStringLiteral("plain.pdf"), QByteArray(), 0);
    DocSession session;
    QVERIFY(session.openDocument(path));
    auto crop = qSharedPointerObjectCast<CropModeManager>(session.controller->getModePtr(PDFModeCrop));
    session.controller->setMode(PDFModeCrop, ModeNoTool);
    crop->setCropEnabled(true);
    QSignalSpy finished(session.controller->signalCenter().data(), &SignalCenter::cropFinish);
    CropBtnWidget *buttons = crop->GetCropBtnWidget();
    buttons->SetPageItem(session.page(0));
    pressApply(buttons);
    QCOMPARE(session.controller->undoStack()->count(), 0);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(session.page(0)->size(), QSizeF(400, 600));
}

void tst_CropBtnWidget::cropFromThePageMenu()
{
    QList<PdfFixtures::PageSpec> specs(4);
    const QString path = PdfFixtures::writePages(m_dir.path(), QStringLiteral("four.pdf"), specs);
    DocTabPage tab;
    QVERIFY(showOpened(tab, path));
    tab.getRibbon()->setCurrentPageIndex(vyx::TabPage);
    PageManageView *grid = tab.getPageManageWidget()->pageView();
    grid->selectPages({1, 2});
    QCOMPARE(grid->getSelectedPageItems().size(), 2);

    grid->beginCrop();
    QSharedPointer<DocBusinessController> controller = tab.getDocBC();
    QCOMPARE(controller->currentMode(), int(PDFModeCrop));
    QVERIFY(tab.getRibbon()->cropPage()->isChecked());
    QCOMPARE(tab.getRibbon()->currentPageIndex(), int(vyx::TabEdit));
    QVERIFY(tab.pageStack()->currentWidget() != tab.getPageManageWidget());
    DocumentView *view = tab.getDocView().data();
    QCOMPARE(view->currentPage(), 1);
    QCOMPARE(view->cropPageItemList().size(), 2);
    for (int i : {1, 2})
        QCOMPARE(CropPage::of(view->getPageItem(i))->cropRectF(), view->getPageItem(i)->boundingRect());
    QVERIFY(CropPage::of(view->getPageItem(0))->isCropRectEmpty());

    // Leaving the mode clears every frame.
    controller->exitCurrentMode();
    for (int i = 0; i < 4; ++i)
        QVERIFY(CropPage::of(view->getPageItem(i))->isCropRectEmpty());
    QVERIFY(view->cropPageItemList().isEmpty());
    auto crop = qSharedPointerObjectCast<CropModeManager>(controller->getModePtr(PDFModeCrop));
    QVERIFY(!crop->isCropEnabled());
}

// A crop undone or redone from the Page tab is drawn in the organiser at once, not when the tab is shown again.
void tst_CropBtnWidget::organiserRedrawsACropUndoneOrRedone()
{
    QList<PdfFixtures::PageSpec> specs(2);
    for (PdfFixtures::PageSpec &spec : specs)
        spec.size = QSizeF(400, 600);
    const QString path = PdfFixtures::writePages(m_dir.path(), QStringLiteral("organiser.pdf"), specs);
    DocTabPage tab;
    QVERIFY(showOpened(tab, path));
    tab.getRibbon()->setCurrentPageIndex(vyx::TabPage);
    PageManageView *grid = tab.getPageManageWidget()->pageView();
    PageManageItem *cell = grid->getPageItem(0);
    // What the cell last drew: paint places the page's image by the page's shape.
    auto drawn = [cell] { return cell->getPixmapRectF().size(); };
    const QSizeF whole = cell->fittedPixmapRect().size();
    QTRY_COMPARE(drawn(), whole);

    grid->selectPages({0});
    grid->beginCrop();
    QSharedPointer<DocBusinessController> controller = tab.getDocBC();
    DocumentView *view = tab.getDocView().data();
    PageItem *page = view->getPageItem(0);
    CropPage::of(page)->SetCropRectF(QRectF(0, 0, page->size().width() / 2, page->size().height()), true);
    auto crop = qSharedPointerObjectCast<CropModeManager>(controller->getModePtr(PDFModeCrop));
    pressApply(crop->GetCropBtnWidget());
    QCOMPARE(controller->undoStack()->count(), 1);
    tab.getRibbon()->setCurrentPageIndex(vyx::TabPage);
    QCOMPARE(tab.pageStack()->currentWidget(), tab.getPageManageWidget());
    const QSizeF half = cell->fittedPixmapRect().size();
    QVERIFY(half.width() < whole.width() * 0.75);
    // The renders asked for meanwhile come in and are drawn first: a repaint they bring cannot stand in for the one
    // an undo or redo must ask for.
    auto settle = [&controller] {
        QTRY_COMPARE(controller->renderManager()->pendingTaskCount(), 0);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    QTRY_COMPARE(drawn(), half);
    settle();

    controller->undoStack()->undo();
    QTRY_COMPARE(drawn(), whole);
    settle();
    controller->undoStack()->redo();
    QTRY_COMPARE(drawn(), half);
}

void tst_CropBtnWidget::settingsDialogFramedBesideTheButtons_data()
{
    // Where the button column stands in the view, from the view's right and bottom edges when negative.
    QTest::addColumn<QPoint>("columnAt");
    QTest::addColumn<QSize>("tabSize");
    QTest::addColumn<bool>("viewHoldsIt");
    QTest::newRow("room on the right") << QPoint(40, 40) << QSize(1300, 900) << true;
    QTest::newRow("at the right edge") << QPoint(-2, 40) << QSize(1300, 900) << true;
    QTest::newRow("at the right and bottom edges") << QPoint(-2, -2) << QSize(1300, 900) << true;
    QTest::newRow("view lower than the dialog") << QPoint(40, 40) << QSize(1000, 560) << false;
    QTest::newRow("view lower than the dialog, at its bottom edge") << QPoint(-2, -2) << QSize(1000, 560) << false;
}

// The margins dialog shows as the program's dialogs do (a white panel in a border), and never over the button
// column, whose Apply button stays in sight.
void tst_CropBtnWidget::settingsDialogFramedBesideTheButtons()
{
    QFETCH(QPoint, columnAt);
    QFETCH(QSize, tabSize);
    QFETCH(bool, viewHoldsIt);
    // The program's style sheet, as the program applies it; the resources are registered by doctestenv.
    QFile qss(QStringLiteral(":/qss/zozazirov.qss"));
    QVERIFY(qss.open(QIODevice::ReadOnly | QIODevice::Text));
    qApp->setStyleSheet(QString::fromUtf8(qss.readAll()));
    const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });

    QList<PdfFixtures::PageSpec> specs(2);
    const QString path = PdfFixtures::writePages(m_dir.path(), QStringLiteral("margins.pdf"), specs);
    DocTabPage tab;
    QVERIFY(showOpened(tab, path));
    tab.resize(tabSize);
    QCoreApplication::sendPostedEvents();
    QSharedPointer<DocBusinessController> controller = tab.getDocBC();
    controller->setMode(PDFModeCrop, ModeNoTool);
    auto crop = qSharedPointerObjectCast<CropModeManager>(controller->getModePtr(PDFModeCrop));
    crop->setCropEnabled(true);
    DocumentView *view = tab.getDocView().data();
    CropBtnWidget *buttons = crop->GetCropBtnWidget();
    QVERIFY(buttons && buttons->parentWidget() == view);
    buttons->SetPageItem(view->getPageItem(0));
    SelectAjustDlg *dialog = buttons->adjustDialog();
    QCOMPARE(view->height() >= dialog->height(), viewHoldsIt);
    const int x = columnAt.x() < 0 ? view->width() - buttons->width() + columnAt.x() : columnAt.x();
    const int y = columnAt.y() < 0 ? view->height() - buttons->height() + columnAt.y() : columnAt.y();
    buttons->move(x, y);
    buttons->show();
    buttons->cropSettingButton()->click();

    QVERIFY(dialog->isVisible());
    if (viewHoldsIt) {
        QCOMPARE(dialog->parentWidget(), view);
        QVERIFY(view->rect().contains(dialog->geometry()));
    }
    // Wholly on show, down to its Cancel and Save buttons.
    QCOMPARE(dialog->visibleRegion(), QRegion(dialog->rect()));
    const QRect placed(view->mapFromGlobal(dialog->mapToGlobal(QPoint(0, 0))), dialog->size());
    QVERIFY2(!placed.intersects(buttons->geometry()),
             qPrintable(QStringLiteral("dialog %1,%2 %3x%4 over the buttons at %5,%6")
                            .arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height())
                            .arg(buttons->x()).arg(buttons->y())));

    auto *frame = dialog->findChild<QFrame *>(QStringLiteral("cropMainWindow"));
    QVERIFY(frame);
    const QImage picture = dialog->grab().toImage();
    const QPoint origin = frame->mapTo(dialog, QPoint(0, 0));
    // An empty spot right of the unit box, and the left edge halfway down.
    QCOMPARE(picture.pixelColor(origin + QPoint(frame->width() - 40, 66)), QColor(Qt::white));
    QCOMPARE(picture.pixelColor(origin + QPoint(0, frame->height() / 2)), QColor(0xd9, 0xdd, 0xe3));
    dialog->close();
}

void tst_CropBtnWidget::escapeCancelsTheSettingsDialogOnly_data()
{
    QTest::addColumn<bool>("inDialog");
    QTest::newRow("the focus in the page view") << false;
    QTest::newRow("the focus in a margin box") << true;
}

// Escape with the margins dialog open acts as its Cancel: the dialog closes, the frame goes back, and the crop
// mode, its buttons and its frame stay.
void tst_CropBtnWidget::escapeCancelsTheSettingsDialogOnly()
{
    QFETCH(bool, inDialog);
    const QString path =
        PdfFixtures::writePages(m_dir.path(), QStringLiteral("escape.pdf"), QList<PdfFixtures::PageSpec>(1));
    DocTabPage tab;
    QVERIFY(showOpened(tab, path));
    QSharedPointer<DocBusinessController> controller = tab.getDocBC();
    controller->setMode(PDFModeCrop, ModeNoTool);
    auto crop = qSharedPointerObjectCast<CropModeManager>(controller->getModePtr(PDFModeCrop));
    crop->setCropEnabled(true);
    DocumentView *view = tab.getDocView().data();
    PageItem *page = view->getPageItem(0);
    CropPage *frame = CropPage::of(page);
    const QRectF opened(10, 10, page->size().width() / 2, page->size().height() / 2);
    frame->SetCropRectF(opened, true);
    CropBtnWidget *buttons = crop->GetCropBtnWidget();
    buttons->SetPageItem(page);
    buttons->show();
    buttons->cropSettingButton()->click();
    SelectAjustDlg *dialog = buttons->adjustDialog();
    QVERIFY(dialog->isVisible());
    QDoubleSpinBox *top = dialog->spin(SelectAjustDlg::TOP);
    top->setValue(top->value() + 1);
    QVERIFY(frame->cropRectF() != opened);

    QWidget *target = inDialog ? static_cast<QWidget *>(top) : view;
    QTest::keyClick(target, Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
    QVERIFY(!buttons->cropSettingButton()->isChecked());
    QCOMPARE(frame->cropRectF(), opened);
    QCOMPARE(controller->currentMode(), int(PDFModeCrop));
    QVERIFY(buttons->isVisible());
    QVERIFY(crop->isCropEnabled());
}

VYX_TEST_MAIN(tst_CropBtnWidget)
void tst_CropBtnWidget::stickerFollowsThePageGeometry_data()
{
    QTest::addColumn<bool>("turn");   // a quarter turn in the organiser, else a crop
    QTest::addColumn<QPointF>("move"); // of the sticker on the page, in page-item units
    QTest::addColumn<QPointF>("shift"); // the move of its /Rect in page space
    QTest::newRow("cropped") << false << QPointF(30, 10) << QPointF(30, -10);
    QTest::newRow("turned a quarter") << true << QPointF(30, 10) << QPointF(10, 30);
}

// A sticker placed before the page's boxes or turn changed is framed where the page now draws it, and a move of it
// moves its /Rect by just that move: its item was kept with the page's old origin.
void tst_CropBtnWidget::stickerFollowsThePageGeometry()
{
    QFETCH(bool, turn);
    QFETCH(QPointF, move);
    QFETCH(QPointF, shift);
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    const QString png = m_dir.filePath(QStringLiteral("sticker.png"));
    QVERIFY(image.save(png));
    const QString path = onePage(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".pdf"), QByteArray(),
                                 0, "[100 200 712 992]");
    DocTabPage tab;
    QVERIFY(showOpened(tab, path));
    QSharedPointer<DocBusinessController> controller = tab.getDocBC();
    DocumentView *view = tab.getDocView().data();
    PageItem *page = view->getPageItem(0);
    auto annotMode = qSharedPointerObjectCast<AnnotModeManager>(controller->getModePtr(PDFModeAnnot));
    controller->setMode(PDFModeAnnot, vyx::AnnotStickerType);
    QSharedPointer<vyx::AnnotData> placed = annotMode->getNextAnnot();
    QVERIFY(placed);
    placed.staticCast<vyx::AnnotSticker>()->imagePath = png;
    placed->rect.moveTopLeft(QPointF(200, 300));
    page->createPageAnnotItem(placed, {});
    void *handle = placed->handle;
    QVERIFY(handle);
    controller->setMode(PDFModeRead, ModeNoTool);

    if (turn) {
        tab.getRibbon()->setCurrentPageIndex(vyx::TabPage);
        PageManageView *grid = tab.getPageManageWidget()->pageView();
        QSignalSpy results(controller.data(), &DocBusinessController::toPageChangeFinish);
        grid->selectPages({0});
        grid->onAlongRotatePages();
        QVERIFY(results.wait(10000));
        tab.getRibbon()->setCurrentPageIndex(vyx::TabComment);
    } else {
        controller->setMode(PDFModeCrop, ModeNoTool);
        auto crop = qSharedPointerObjectCast<CropModeManager>(controller->getModePtr(PDFModeCrop));
        crop->setCropEnabled(true);
        page->SetSelected(true);
        CropPage::of(page)->SetCropRectF(page->boundingRect().adjusted(75, 84, 0, 0), true);
        pressApply(crop->GetCropBtnWidget());
        controller->setMode(PDFModeRead, ModeNoTool);
    }

    // Picked again where the page draws it, as a press on it picks it.
    QSharedPointer<vyx::AnnotData> picked;
    PDSDK_FloatRect before{};
    {
        QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
        IPage *engine = controller->getPageHandle(0);
        picked = PDFBase::AnnotationConvertToApp(handle, engine, page->boundingRect(), 0, {});
        QVERIFY(picked);
        before = engine->getAnnotList()->find(handle)->getRect();
    }
    page->createPageAnnotItem(picked, {});
    auto *sticker = dynamic_cast<StickerItem *>(page->outerFrameHash()->value(handle).data());
    QVERIFY(sticker);
    QVERIFY(sticker->isVisible());
    const QPointF framed = sticker->BBoxPos();
    QVERIFY2(qAbs(framed.x() - picked->rect.x()) < 0.5 && qAbs(framed.y() - picked->rect.y()) < 0.5,
             qPrintable(QStringLiteral("framed at %1, %2, drawn at %3, %4")
                            .arg(framed.x())
                            .arg(framed.y())
                            .arg(picked->rect.x())
                            .arg(picked->rect.y())));

    const int commands = controller->undoStack()->count();
    sticker->setBBoxPos(framed + move);
    QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
    release.setButton(Qt::LeftButton);
    view->scene()->sendEvent(sticker, &release);
    QCOMPARE(controller->undoStack()->count(), commands + 1);
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    const PDSDK_FloatRect after = controller->getPageHandle(0)->getAnnotList()->find(handle)->getRect();
    const QPointF moved(after.x1 - before.x1, after.y1 - before.y1);
    QVERIFY2(qAbs(moved.x() - shift.x()) < 0.5 && qAbs(moved.y() - shift.y()) < 0.5,
             qPrintable(QStringLiteral("moved by %1, %2").arg(moved.x()).arg(moved.y())));
    QVERIFY(qAbs((after.x2 - after.x1) - (before.x2 - before.x1)) < 0.01);
}

#include "tst_cropbtnwidget.moc"
