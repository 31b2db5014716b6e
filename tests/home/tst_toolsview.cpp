/*
 * Clicks the tiles of a ToolsView and follows each chosen file to where it ends up. The chat, edit
 * and OCR tiles must send path and operation through the WidgetSignalsManager relay, while the
 * convert tiles must open the BatchConvert dialog held by the ConvertInstance singleton. Since a
 * click is expected to run a modal file dialog before it returns, answerFileDialog() has to be
 * called before the click. The remaining tests check the placing of the tiles at a width of 720
 * and the background colours of a single tile.
 */
#include "home/toolsview.h"
#include "app/singleton.h"
#include "convert/batch/batchconvert.h"
#include "convert/batch/convertitem.h"
#include "convert/convertinstance.h"
#include "support/testmain.h"
#include "widgets/widgetsignalsmanager.h"

#include "fixtures/pdffixtures.h"
#include "support/testenv.h"

#include <QApplication>
#include <QFileDialog>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Answers the next file dialog: picks path, or cancels when path is empty.
void answerFileDialog(const QString &path)
{
    // The dialog does not exist yet when this runs, so a timer polls for it every 5 ms. The timer
    // has no parent and outlives this call; it deletes itself once it has found a dialog, so one
    // call answers one dialog.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, path] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // No modal widget yet, or one of another kind: try again at the next tick.
        if (!dialog)
            return;
        // Stopped before the answer is given, so that no later tick can answer a second dialog.
        timer->stop();
        timer->deleteLater();
        if (path.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(path);
            // QFileDialog makes accept() protected; calling it by name through the meta-object
            // gets round that.
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
    timer->start(5);
}

} // namespace

class tst_ToolsView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(testenv::startEngine()); }
    void cleanupTestCase() { QVERIFY(testenv::stopEngine()); }

    void operators_data()
    {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<int>("op");
        QTest::newRow("chat") << "pChatWithPDFButton" << int(vyx::OpenAiChat);
        QTest::newRow("edit") << "pPDFEditButton" << int(vyx::OpenEdit);
        QTest::newRow("ocr") << "pOCRButton" << int(vyx::OpenOcr);
    }
    // A chosen file goes to the main windows with its operation through the relay; a cancelled dialog sends nothing.
    void operators()
    {
        QFETCH(QString, tile);
        QFETCH(int, op);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.pdf"));
        // An empty file is enough here, because the test follows the path as far as the relay and
        // not the content.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        ToolsView view;
        view.show();
        QSignalSpy relay(WidgetSignalsManager::getInstance(), &WidgetSignalsManager::sigSendWidget);
        auto *button = view.findChild<QToolButton *>(tile);
        QVERIFY(button && button->isEnabled());
        // The cancelled round comes first, so the single relay entry counted later can come only
        // from the second click.
        answerFileDialog(QString());
        button->click();
        QCOMPARE(relay.size(), 0);
        answerFileDialog(path);
        button->click();
        QCOMPARE(relay.size(), 1);
        // Argument 1 names the request, argument 2 carries the ToolsViewData with path and
        // operation.
        QCOMPARE(relay.at(0).at(1).toString(), QStringLiteral("openFileWithOperator"));
        const auto data = relay.at(0).at(2).value<ToolsViewData>();
        QCOMPARE(data.filePath, path);
        QCOMPARE(int(data.op), op);
    }

    void convertTiles_data()
    {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<int>("type");
        QTest::newRow("word") << "pPDFToWordButton" << 0;
        QTest::newRow("excel") << "pPDFToExcelButton" << 2;
        QTest::newRow("powerpoint") << "pPDFToPPTButton" << 4;
        QTest::newRow("image") << "pPDFToImageButton" << 6;
    }
    // The chosen PDF opens in the batch conversion with the tile's target.
    void convertTiles()
    {
        QFETCH(QString, tile);
        QFETCH(int, type);
        QTemporaryDir dir;
        const QString path =
            PdfFixtures::writePages(dir.path(), QStringLiteral("a.pdf"), PdfFixtures::numberedPages(2));
        ToolsView view;
        view.show();
        answerFileDialog(path);
        view.findChild<QToolButton *>(tile)->click();
        // The singleton outlives a data row, so the dialog is closed at the end of the test and
        // does not stay open into the next one.
        QSharedPointer<BatchConvert> batch = Singleton<ConvertInstance>::instance()->GetBatchConvert();
        QTRY_VERIFY(batch->isVisible());
        QCOMPARE(batch->convertType(), type);
        QCOMPARE(batch->rowCount(), 1);
        QCOMPARE(batch->row(0)->filePath(), path);
        QCOMPARE(batch->row(0)->getStatus(), ConvertItem::Ready);
        batch->DialogCloseClicked();
    }

    // At the narrowest the Convert tiles stand two by two, 16 pixels apart.
    void layoutAtMinimumWidth()
    {
        ToolsView view;
        view.resize(720, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Maps to the view's coordinates, so that tiles can be compared even if their parents
        // differ.
        auto geometry = [&view](const char *name) {
            QWidget *w = view.findChild<QWidget *>(QLatin1String(name));
            return QRect(w->mapTo(&view, QPoint(0, 0)), w->size());
        };
        QTRY_COMPARE(geometry("pPDFToExcelButton").top(), geometry("pPDFToWordButton").top());
        // bottom() and right() are the last pixels inside a tile, so + 1 gives its outer edge. The
        // gap is 16 between rows and 18 between columns.
        QCOMPARE(geometry("pPDFToPPTButton").top(), geometry("pPDFToWordButton").bottom() + 1 + 16);
        QCOMPARE(geometry("pPDFToExcelButton").left(), geometry("pPDFToWordButton").right() + 1 + 18);
        for (const char *name : {"pPDFToWordButton", "pPDFToExcelButton", "pPDFToPPTButton", "pPDFToImageButton",
                                 "pCreatePDFButton"})
            QVERIFY(view.findChild<QWidget *>(QLatin1String(name))->isEnabled());
    }

    void tileColours()
    {
        ToolsItemButton tile;
        tile.setFixedSize(299, 96);
        tile.setText(QStringLiteral("PDF to Word"));
        tile.setMessages({QStringLiteral("a"), QStringLiteral("b")});
        QCOMPARE(tile.grab().toImage().pixelColor(290, 90), QColor(0xFF, 0xFF, 0xFF));
        tile.setDown(true);
        QCOMPARE(tile.grab().toImage().pixelColor(290, 90), QColor(0xEC, 0xEE, 0xF0));
        // The pressed state is cleared first, so that the next colour comes from hovering alone.
        // The enter event is sent by hand and needs no real pointer.
        tile.setDown(false);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&tile, &enter);
        QCOMPARE(tile.grab().toImage().pixelColor(290, 90), QColor(0xF4, 0xF5, 0xF7));
    }
};

VYX_TEST_MAIN(tst_ToolsView)
#include "tst_toolsview.moc"
