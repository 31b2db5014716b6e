#include "convert/print/printdocument.h"

#include "support/testenv.h"

#include <pdfengine/jobdocument.h>

#include <QApplication>
#include <QImage>
#include <QPageLayout>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTimer>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

// Printing onto a PDF printer, read back with the engine: every page, each at its real size unless larger than the
// paper, turned to the paper; and the preview that the print command opens.
class tst_PrintDocument : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pagesOnPaper_data();
    void pagesOnPaper();
    void pageRange();
    void printCommandOpensPreview();

private:
    QString pagesOfSizes(const QString &name, const QList<QSize> &points);
    QTemporaryDir m_dir;
};

namespace {

// The black area of a page rendered at 72 dpi, in points.
QSize blackSize(const JobDocument &doc, int page)
{
    QImage image;
    if (doc.renderPage(page, 72, &image) != JobResult::Ok)
        return QSize();
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 100)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box.size();
}

} // namespace

void tst_PrintDocument::initTestCase()
{
    QVERIFY(testenv::startEngine());
}

void tst_PrintDocument::cleanupTestCase()
{
    QVERIFY(testenv::stopEngine());
}

QString tst_PrintDocument::pagesOfSizes(const QString &name, const QList<QSize> &points)
{
    // Black pages: an image of w x h pixels at 72 dpi is a page of w x h points.
    QStringList images;
    for (int i = 0; i < points.size(); ++i) {
        QImage image(points.at(i), QImage::Format_RGB32);
        image.fill(Qt::black);
        image.setDotsPerMeterX(qRound(72 / 0.0254));
        image.setDotsPerMeterY(qRound(72 / 0.0254));
        const QString file = m_dir.filePath(QStringLiteral("%1-%2.png").arg(name).arg(i));
        if (!image.save(file))
            return QString();
        images.append(file);
    }
    const QString path = m_dir.filePath(name + QStringLiteral(".pdf"));
    return VYX_ImagesToPdf(images, path, {}) == JobResult::Ok ? path : QString();
}

void tst_PrintDocument::pagesOnPaper_data()
{
    QTest::addColumn<QList<QSize>>("pages");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QList<QSize>>("printed");
    // A4 portrait paper is 595 x 842 points, its margins taken off for the printable area.
    QTest::newRow("real size") << QList<QSize>{{200, 300}, {300, 100}} << int(QPageLayout::Portrait)
                               << QList<QSize>{{200, 300}, {100, 300}};
    QTest::newRow("landscape page on portrait paper")
        << QList<QSize>{{500, 300}} << int(QPageLayout::Portrait) << QList<QSize>{{300, 500}};
    QTest::newRow("portrait page on landscape paper")
        << QList<QSize>{{300, 500}} << int(QPageLayout::Landscape) << QList<QSize>{{500, 300}};
    QTest::newRow("larger than the paper")
        << QList<QSize>{{1000, 2000}} << int(QPageLayout::Portrait) << QList<QSize>{{0, 0}};
}

void tst_PrintDocument::pagesOnPaper()
{
    QFETCH(QList<QSize>, pages);
    QFETCH(int, orientation);
    QFETCH(QList<QSize>, printed);
    const QString input = pagesOfSizes(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'), pages);
    QVERIFY(!input.isEmpty());
    JobDocument document;
    QCOMPARE(document.open(input, QByteArray()), JobResult::Ok);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString output = m_dir.filePath(QStringLiteral("printed-%1.pdf").arg(QTest::currentDataTag()));
    printer.setOutputFileName(output);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Orientation(orientation));
    QVERIFY(printPages(document, &printer));

    JobDocument result;
    QCOMPARE(result.open(output, QByteArray()), JobResult::Ok);
    QCOMPARE(result.pageCount(), pages.size());
    const QRectF printable = printer.pageLayout().paintRect(QPageLayout::Point);
    for (int i = 0; i < pages.size(); ++i) {
        const QSize got = blackSize(result, i);
        if (printed.at(i).isEmpty()) {
            // Shrunk to the printable area, its proportions kept.
            QVERIFY2(got.width() <= printable.width() + 1 && got.height() <= printable.height() + 1,
                     qPrintable(QStringLiteral("%1 x %2").arg(got.width()).arg(got.height())));
            QVERIFY(qAbs(got.width() * 2 - got.height()) <= 3);
            QVERIFY(qAbs(got.height() - printable.height()) <= 2);
        } else {
            QVERIFY2(qAbs(got.width() - printed.at(i).width()) <= 2 && qAbs(got.height() - printed.at(i).height()) <= 2,
                     qPrintable(QStringLiteral("page %1: %2 x %3").arg(i).arg(got.width()).arg(got.height())));
        }
    }
}

void tst_PrintDocument::pageRange()
{
    const QString input = pagesOfSizes(QStringLiteral("range"), {{100, 100}, {200, 200}, {300, 300}});
    JobDocument document;
    QCOMPARE(document.open(input, QByteArray()), JobResult::Ok);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString output = m_dir.filePath(QStringLiteral("range-printed.pdf"));
    printer.setOutputFileName(output);
    printer.setFromTo(2, 3);
    QVERIFY(printPages(document, &printer));
    JobDocument result;
    QCOMPARE(result.open(output, QByteArray()), JobResult::Ok);
    QCOMPARE(result.pageCount(), 2);
    const QSize second = blackSize(result, 0);
    QVERIFY(qAbs(second.width() - 200) <= 2 && qAbs(second.height() - 200) <= 2);
}

void tst_PrintDocument::printCommandOpensPreview()
{
    const QString input = pagesOfSizes(QStringLiteral("preview"), {{100, 100}, {200, 200}});
    // The preview runs modally in its own loop: found and closed from a timer inside it.
    int pagesShown = -1;
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
        if (auto *preview = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget())) {
            if (auto *view = preview->findChild<QPrintPreviewWidget *>(); view && view->pageCount() > 0) {
                pagesShown = view->pageCount();
                preview->reject();
            }
        }
    });
    closer.start(10);
    printDocument(input.toUtf8().constData(), "");
    QTRY_VERIFY_WITH_TIMEOUT(pagesShown >= 0, 30000);
    QCOMPARE(pagesShown, 2);
}

QTEST_MAIN(tst_PrintDocument)
#include "tst_printdocument.moc"
