// Every button a user sees shows something: an icon that draws, a text, or a picture its style paints. The real
// widget trees of a document tab (reading and page organiser), the start page's Tools page, the pop-ups over a
// page and the batch conversion dialog are walked with the program's style sheet, offscreen.
#include "annotation/annotnotewidget.h"
#include "annotation/textstylewidget.h"
#include "app/singleton.h"
#include "convert/batch/batchconvert.h"
#include "convert/batch/convertitem.h"
#include "convert/convertinstance.h"
#include "doctestenv.h"
#include "home/toolsview.h"
#include "mainwindow/doctabpage.h"
#include "pages/pagemanageview.h"
#include "pages/pagemanagewidget.h"
#include "pages/selectajustdlg.h"
#include "ribbon/docpageribbontabbar.h"
#include "support/testmain.h"
#include "view/documentview.h"
#include "view/springbar.h"
#include "widgets/annotcolormenu.h"
#include "widgets/colorsettingbutton.h"

#include "fixtures/pdffixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

bool drawsSomething(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
        }
    }
    return false;
}

// Ink in the middle of the button: a picture of the style or the button's own painting. Compared along each row,
// so that a plain button's vertical gradient and its side borders do not count.
bool paintsInside(QAbstractButton *button)
{
    const QImage picture = button->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    const int left = picture.width() / 4;
    const int right = qMax(left + 1, picture.width() * 3 / 4);
    for (int y = picture.height() / 4; y < qMax(1, picture.height() * 3 / 4); ++y) {
        const uchar *row = picture.constScanLine(y);
        int low = 255;
        int high = 0;
        for (int x = left; x < right; ++x) {
            low = qMin(low, int(row[x]));
            high = qMax(high, int(row[x]));
        }
        if (high - low > 24)
            return true;
    }
    return false;
}

// What is wrong with the button, or an empty string.
QString fault(QAbstractButton *button)
{
    const QIcon icon = button->icon();
    const QSize size = button->iconSize().isValid() ? button->iconSize() : QSize(16, 16);
    if (!icon.isNull() && !drawsSomething(icon.pixmap(size).toImage()))
        return QStringLiteral("an icon that draws nothing");
    if (!icon.isNull() || !button->text().trimmed().isEmpty() || paintsInside(button))
        return QString();
    return QStringLiteral("neither icon nor text");
}

// The visible buttons under root that show nothing, each with its object name and fault.
QStringList blankButtons(QWidget *root)
{
    QStringList found;
    const auto buttons = root->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        if (!button->isVisible() || button->width() <= 0 || button->height() <= 0)
            continue;
        const QString why = fault(button);
        if (!why.isEmpty())
            found << QStringLiteral("%1 (%2 in %3): %4")
                         .arg(button->objectName(), QLatin1String(button->metaObject()->className()),
                              QLatin1String(button->parentWidget()->metaObject()->className()), why);
    }
    return found;
}

} // namespace

class tst_ButtonIcons : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_file;

private slots:
    void initTestCase()
    {
        QVERIFY(doctestenv::start());
        QFile qss(QStringLiteral(":/qss/zozazirov.qss"));
        QVERIFY(qss.open(QIODevice::ReadOnly | QIODevice::Text));
        qApp->setStyleSheet(QString::fromUtf8(qss.readAll()));
        m_file = PdfFixtures::writePages(m_dir.path(), "three.pdf", PdfFixtures::numberedPages(3));
        QVERIFY(!m_file.isEmpty());
    }
    void cleanupTestCase() { doctestenv::stop(); }

    void documentTab()
    {
        DocTabPage tab;
        tab.resize(1400, 900);
        tab.show();
        QCOMPARE(doctestenv::openAndWait(tab, m_file), OpenResult::Opened);
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        tab.getDocView()->springBar()->showSpringBar(SpringScanned);
        QStringList blank = blankButtons(&tab);
        QVERIFY2(blank.isEmpty(), qPrintable(blank.join(QLatin1String("\n"))));

        // The organiser with its bottom bar and the hover bar over a thumbnail.
        tab.getRibbon()->setCurrentPageIndex(vyx::TabPage);
        QTRY_COMPARE(tab.pageStack()->currentWidget(), static_cast<QWidget *>(tab.getPageManageWidget()));
        for (QWidget *child : tab.getPageManageWidget()->pageView()->viewport()->findChildren<QWidget *>(
                 QString(), Qt::FindDirectChildrenOnly))
            child->show();
        blank = blankButtons(&tab);
        QVERIFY2(blank.isEmpty(), qPrintable(blank.join(QLatin1String("\n"))));
    }

    void toolsPage()
    {
        ToolsView tools;
        tools.resize(1200, 800);
        tools.show();
        const QStringList blank = blankButtons(&tools);
        QVERIFY2(blank.isEmpty(), qPrintable(blank.join(QLatin1String("\n"))));
        // The tiles keep a place for their picture beside the title: each has one that draws.
        const auto tiles = tools.findChildren<ToolsItemButton *>();
        QCOMPARE(tiles.size(), 8);
        for (ToolsItemButton *tile : tiles)
            QVERIFY2(drawsSomething(tile->icon().pixmap(tile->iconSize()).toImage()), qPrintable(tile->text()));
    }

    void popUps()
    {
        DocTabPage tab;
        tab.resize(1400, 900);
        tab.show();
        QCOMPARE(doctestenv::openAndWait(tab, m_file), OpenResult::Opened);

        AnnotColorMenu colors(nullptr, 1);
        colors.popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitForWindowExposed(&colors));
        QStringList blank = blankButtons(&colors);
        QVERIFY2(blank.isEmpty(), qPrintable(blank.join(QLatin1String("\n"))));
        colors.close();

        // Owned by the view, as the crop buttons make it.
        auto *margins = new SelectAjustDlg(tab.getDocView().data());
        margins->show();
        blank = blankButtons(margins);
        QVERIFY2(blank.isEmpty(), qPrintable(blank.join(QLatin1String("\n"))));

        // The note window sits in a frame over the view, which owns it.
        auto *note = new AnnotNoteWidget(nullptr, tab.getDocView().data());
        QWidget *host = note->parentWidget();
        while (host && host->objectName() != QLatin1String("AnnotNoteBack"))
            host = host->parentWidget();
        QVERIFY(host);
        QTRY_VERIFY(note->isVisible());
        blank = blankButtons(host);
        QVERIFY2(blank.isEmpty(), qPrintable(blank.join(QLatin1String("\n"))));
    }

    // The text box's style panel on its Font page: each format button shows what it does, the colour button its
    // colour. On both pages each button names its change in a tooltip.
    void textBoxPanel()
    {
        TextStyleWidget panel;
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.findChild<QPushButton *>(QStringLiteral("TbFontBtn"))->click();
        const auto buttons = panel.findChildren<QAbstractButton *>();
        for (QAbstractButton *button : buttons) {
            QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->objectName()));
            if (!button->isVisible())
                continue;
            if (auto *colour = qobject_cast<ColorSettingButton *>(button)) {
                const QImage picture = colour->grab().toImage();
                bool shown = false;
                for (int y = 0; y < picture.height() && !shown; ++y) {
                    for (int x = 0; x < picture.width() && !shown; ++x)
                        shown = picture.pixelColor(x, y) == colour->color();
                }
                QVERIFY2(shown, qPrintable(colour->objectName()));
                continue;
            }
            QVERIFY2(fault(button).isEmpty(), qPrintable(button->objectName() + QLatin1String(": ") + fault(button)));
        }
    }

    // Empty, and with a file listed.
    void batchConversion()
    {
        BatchConvert batch(Singleton<ConvertInstance>::instance()->GetConvert());
        batch.show();
        QVERIFY(QTest::qWaitForWindowExposed(&batch));
        QStringList blank = blankButtons(&batch);
        QVERIFY2(blank.isEmpty(), qPrintable(blank.join(QLatin1String("\n"))));

        batch.setConverts({m_file}, Convert::Docx);
        QCOMPARE(batch.rowCount(), 1);
        QTRY_VERIFY(batch.row(0)->isVisible());
        blank = blankButtons(&batch);
        QVERIFY2(blank.isEmpty(), qPrintable(blank.join(QLatin1String("\n"))));
    }
};

VYX_TEST_MAIN(tst_ButtonIcons)
#include "tst_buttonicons.moc"
