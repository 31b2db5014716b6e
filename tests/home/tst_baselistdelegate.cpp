/*
 * Checks how the file list's delegate draws a row and answers the mouse and the rename editor,
 * without showing a window. A List holds a real view with its model and delegate, and builds the
 * row rectangles itself. Its send hands mouse events straight to the delegate, and its paint has a
 * row drawn into an image whose pixels the tests read. Positions are therefore given in the view's
 * coordinates and follow the delegate's layout: when that moves, the constants here must move with
 * it. Some tests depend on what the delegate remembers from one call to the next, so the order of
 * their calls matters.
 */
#include "support/testenv.h"
#include "app/singleton.h"
#include "home/baselistdelegate.h"
#include "home/listmodeldata.h"
#include "home/listviewt.h"
#include "services/analytics/gadealer.h"
#include "support/testmain.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QResource>
#include <QTest>

namespace {

class Model : public ListModelData<CloudFilePropInfo>
{
public:
    using ListModelData::ListModelData;
};
// The using line makes editorEvent public, so that List::send can call it directly.
class Delegate : public BaseListDelegate
{
public:
    explicit Delegate(QObject *parent) : BaseListDelegate(false, parent) {}
    using BaseListDelegate::editorEvent;
};
using View = ListViewT<CloudFilePropInfo, Model, Delegate>;

// A record with a fixed opening time and a path under /home/user/docs. Without a file id it counts
// as local; with one it is a cloud file, although the path is still filled in.
CloudFilePropInfo file(const QString &name, const QString &fileId = QString(), bool pinned = false)
{
    CloudFilePropInfo r;
    r.fileShowName = name;
    r.fileId = fileId;
    r.pinned = pinned;
    r.localProp.filePath = QStringLiteral("/home/user/docs/") + name;
    r.openTime = QDateTime(QDate(2026, 12, 1), QTime(9, 30));
    return r;
}

// One list of 800 x 64 rows, as the Recent page shows it (cells of 196 x 220 in the grid).
struct List
{
    // Declared before delegate, whose initialiser reads it; members are set up in the order of
    // declaration.
    View view;
    Delegate *delegate = view.listDelegate();
    List(const QList<CloudFilePropInfo> &records)
    {
        view.listModel()->setDataList(records);
        view.resize(800, 400);
    }
    // Rows are stacked downwards from the top: in the list row 1 covers y 64 to 127, in the grid
    // 220 to 439. The cell size follows the view's current mode, so set the mode before calling
    // send or paint.
    QStyleOptionViewItem option(int row, QStyle::State extra = {})
    {
        QStyleOptionViewItem opt;
        const QSize cell = view.viewMode() == QListView::IconMode ? QSize(196, 220) : QSize(800, 64);
        opt.rect = QRect(QPoint(0, row * cell.height()), cell);
        opt.state = QStyle::State_Enabled | extra;
        opt.widget = view.viewport();
        return opt;
    }
    // The result is the delegate's own answer: true means it took the event. A position must lie
    // inside the cell of the row given, so a click in row 1 of the list needs a y of at least 64.
    bool send(QEvent::Type type, Qt::MouseButton button, const QPoint &pos, int row = 0)
    {
        // The button that caused a release is no longer held, so the set of held buttons is empty
        // for it.
        QMouseEvent event(type, pos, view.viewport()->mapToGlobal(pos), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
        return delegate->editorEvent(&event, view.model(), option(row), view.model()->index(row, 0));
    }
    // The image reaches from the view's corner to the end of the row, so a pixel has the same
    // coordinates as in the view. For row 2 of the list it is 800 x 192, and the row starts at y
    // 128. What the delegate leaves unpainted stays black.
    QImage paint(int row, QStyle::State state)
    {
        const QStyleOptionViewItem opt = option(row, state);
        QImage image(opt.rect.right() + 1, opt.rect.bottom() + 1, QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        delegate->paint(&painter, opt, view.model()->index(row, 0));
        return image;
    }
};

// Row geometry of an 800-pixel list with every column: h = (799 - 260 - 201) / 2.
constexpr int h = (799 - 260 - 201) / 2;
// h comes to 169, so the star's centre is at (266, 31) and the pin's, 31 pixels further left, at
// (235, 31). 799 is the last pixel of an 800-pixel row, as QRect::right gives it.
const QPoint starCentre(h + 97, 31);
const QPoint pinCentre(h + 66, 31);

// The limit on red rules out white and light grey, the one on green rules out the black an image
// starts with.
bool isPinGreen(const QColor &c)
{
    return c.green() > 120 && c.red() < 80;
}

} // namespace

class tst_BaseListDelegate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(QResource::registerResource(testenv::appBinDir() + QStringLiteral("/res/generalres.rcc")));
    }

    // A local file shows the folder of its path. A cloud file shows its cloud folder under "My
    // Cloud", without a closing slash: "docs/" becomes "My Cloud/docs". A pair of equal ids counts
    // as the root, and a cloud folder's own row shows nothing, even with a folder text set.
    void location_data()
    {
        QTest::addColumn<QString>("fileId");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("cloudDir");
        QTest::addColumn<QString>("shown");
        const QString id = QStringLiteral("0a1b2c3d-0a1b-0a1b-0a1b-0a1b2c3d4e5f");
        QTest::newRow("local file") << "" << 0 << "" << "/home/user/docs";
        QTest::newRow("cloud folder text") << "f1" << 0 << "docs/" << "My Cloud/docs";
        QTest::newRow("path from the root") << "f1" << 0 << "/Walk/Sub/"
                                            << "My Cloud/Walk/Sub";
        QTest::newRow("the root") << "f1" << 0 << "/"
                                  << "My Cloud";
        QTest::newRow("service root pair") << "f1" << 0 << id + "/" + id << "My Cloud";
        QTest::newRow("empty") << "f1" << 0 << "" << "My Cloud";
        QTest::newRow("cloud folder row") << "f1" << 1 << "docs" << "";
    }
    void location()
    {
        QFETCH(QString, fileId);
        QFETCH(int, type);
        QFETCH(QString, cloudDir);
        QFETCH(QString, shown);
        CloudFilePropInfo record = file(QStringLiteral("a.pdf"), fileId);
        record.type = type;
        record.fileCloudPath = cloudDir;
        QCOMPARE(BaseListDelegate::locationText(record), shown);
    }

    // A mark acts on release; leaving it between press and release cancels; a right press opens the item menu
    // and is the view's no more.
    void marksAndClicks()
    {
        List list({file(QStringLiteral("a.pdf"))});
        QSignalSpy stars(list.delegate, &BaseListDelegate::starItem);
        QSignalSpy pins(list.delegate, &BaseListDelegate::topItem);
        QSignalSpy options(list.delegate, &BaseListDelegate::optionItem);
        QSignalSpy refresh(list.delegate, &BaseListDelegate::refreshItem);

        list.send(QEvent::MouseButtonPress, Qt::LeftButton, starCentre);
        list.send(QEvent::MouseButtonRelease, Qt::LeftButton, starCentre);
        QCOMPARE(stars.size(), 1);

        list.send(QEvent::MouseButtonPress, Qt::LeftButton, starCentre);
        // 40 pixels to the right is off the star. The release happens there as well, so the count
        // has to stay at 1.
        list.send(QEvent::MouseMove, Qt::NoButton, starCentre + QPoint(40, 0));
        list.send(QEvent::MouseButtonRelease, Qt::LeftButton, starCentre + QPoint(40, 0));
        QCOMPARE(stars.size(), 1);

        list.send(QEvent::MouseButtonPress, Qt::LeftButton, pinCentre);
        list.send(QEvent::MouseButtonRelease, Qt::LeftButton, pinCentre);
        QCOMPARE(pins.size(), 1);

        // The item menu's mark, at x 777, is measured from the right edge of the row, unlike the
        // star and the pin.
        list.send(QEvent::MouseButtonPress, Qt::LeftButton, QPoint(799 - 22, 33));
        list.send(QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(799 - 22, 33));
        QCOMPARE(options.size(), 1);

        // Drops the refreshes of the clicks above, so that the zero below speaks for the right
        // press alone.
        refresh.clear();
        QVERIFY(list.send(QEvent::MouseButtonPress, Qt::RightButton, QPoint(300, 20)));
        QCOMPARE(options.size(), 2);
        // The signal's second argument is the position of the press, unchanged, so the menu can
        // open where the user clicked.
        QCOMPARE(options.last().at(1).toPoint(), QPoint(300, 20));
        QCOMPARE(refresh.size(), 0);
    }

    void doubleClicks()
    {
        CloudFilePropInfo folder = file(QStringLiteral("Reports"), QStringLiteral("d1"));
        folder.type = 1;
        List list({file(QStringLiteral("a.pdf")), folder});
        QSignalSpy opens(list.delegate, &BaseListDelegate::openFile);
        QSignalSpy enters(list.delegate, &BaseListDelegate::intoSubDir);
        // A right double click is taken by the delegate, yet neither opens a file nor enters a
        // folder.
        QVERIFY(list.send(QEvent::MouseButtonDblClick, Qt::RightButton, QPoint(300, 20)));
        QCOMPARE(opens.size() + enters.size(), 0);
        QVERIFY(list.send(QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(300, 20)));
        QCOMPARE(opens.size(), 1);
        QCOMPARE(Singleton<GaDealer>::instance()->openInfo().openFrom, QStringLiteral("FromListClick"));
        // y 84 is 20 pixels into row 1, the folder: the same place within the row as the clicks on
        // row 0.
        QVERIFY(list.send(QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(300, 84), 1));
        QCOMPARE(enters.size(), 1);
        QCOMPARE(enters.at(0).at(0).value<CloudFilePropInfo>().fileShowName, QStringLiteral("Reports"));
    }

    // The last suffix alone is kept back: "a.b.pdf" is offered as "a.b", and typing "c" sends
    // "c.pdf". A suffix typed again counts in any case, so "New.PDF" is sent as typed, while
    // "r012.txt" still gets ".pdf" added.
    void rename_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent"); // empty: nothing sent
        QTest::newRow("no dot") << "notes" << "notes" << "minutes" << "minutes";
        QTest::newRow("several dots") << "a.b.pdf" << "a.b" << "c" << "c.pdf";
        QTest::newRow("unchanged after trimming") << "report.pdf" << "report" << " report " << "";
        QTest::newRow("blank") << "report.pdf" << "report" << "   " << "";
        QTest::newRow("forbidden characters removed") << "report.pdf" << "report" << "a*b:c" << "abc.pdf";
        // The page refuses these with a message; dropping the slash would hide the file as "..escaped.pdf".
        QTest::newRow("separators kept") << "report.pdf" << "report" << "../escaped" << "../escaped.pdf";
        QTest::newRow("typed extension not doubled") << "r012.pdf" << "r012" << "r012new.pdf" << "r012new.pdf";
        QTest::newRow("typed extension in other case") << "r012.pdf" << "r012" << "New.PDF" << "New.PDF";
        QTest::newRow("typed full old name") << "r012.pdf" << "r012" << "r012.pdf" << "";
        QTest::newRow("typed extension alone") << "r012.pdf" << "r012" << ".pdf" << "";
        QTest::newRow("other extension kept") << "r012.pdf" << "r012" << "r012.txt" << "r012.txt.pdf";
        QTest::newRow("backslash kept") << "report.pdf" << "report" << "a\\b:c" << "a\\bc.pdf";
    }
    // The editor offers the name without its extension, strips forbidden characters other than path separators
    // as they are typed, and a commit sends the full new name only when it is a real change.
    void rename()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        List list({file(name)});
        const QModelIndex index = list.view.model()->index(0, 0);
        // The editor is a child of the viewport but owned here. Being declared after list, it is
        // destroyed first and leaves its parent; the other way round it would be deleted twice.
        QScopedPointer<QWidget> editor(list.delegate->createEditor(list.view.viewport(), list.option(0), index));
        auto *line = qobject_cast<QLineEdit *>(editor.data());
        QVERIFY(line);
        QCOMPARE(line->objectName(), QStringLiteral("dirLineEdit"));
        // Opening the editor turns off the view's mouse tracking, and the commit below must turn
        // it on again, even when no rename is sent.
        QVERIFY(!list.view.testAttribute(Qt::WA_MouseTracking));
        list.delegate->setEditorData(line, index);
        QCOMPARE(line->text(), shown);
        // insert adds at the cursor, so without this the offered name would stay in front of the
        // typed text.
        line->clear();
        line->insert(typed); // as a paste
        QVERIFY(!line->text().contains(QLatin1Char(':')) && !line->text().contains(QLatin1Char('*')));
        QSignalSpy renames(list.delegate, &BaseListDelegate::renameItem);
        list.delegate->setModelData(line, list.view.model(), index);
        QVERIFY(list.view.testAttribute(Qt::WA_MouseTracking));
        QCOMPARE(renames.size(), sent.isEmpty() ? 0 : 1);
        if (!sent.isEmpty()) {
            const auto request = renames.at(0).at(0).value<RenameCloudFileStruct>();
            // The request carries the old record with its full name besides the new name, so the
            // receiver knows which file is meant.
            QCOMPARE(request.newName, sent);
            QCOMPARE(request.fileInfo.fileShowName, name);
        }
    }

    // A selected local file offers the pin; a cloud file never shows it unless pinned.
    void pinOffer()
    {
        // The cloud file is row 1, hence the 64 pixels added to the pin's y below. Both rows are
        // painted selected, which leaves the file id as the difference that matters, and the local
        // row is also painted unselected.
        List list({file(QStringLiteral("local.pdf")), file(QStringLiteral("cloud.pdf"), QStringLiteral("f9"))});
        QVERIFY(isPinGreen(list.paint(0, QStyle::State_Selected).pixelColor(pinCentre)));
        QVERIFY(!isPinGreen(list.paint(0, {}).pixelColor(pinCentre)));
        QVERIFY(!isPinGreen(list.paint(1, QStyle::State_Selected).pixelColor(pinCentre + QPoint(0, 64))));
    }

    // A thumbnail keeps its picture's proportions, centred where the cell shows it, in the list and the grid.
    void thumbnailKeepsProportions_data()
    {
        // A wide and a tall picture are both needed, since stretching to a fixed shape could go
        // unnoticed with one of them. Each mode has its own centre.
        QTest::addColumn<bool>("grid");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QPoint>("centre"); // of the cell's thumbnail place
        QTest::newRow("list, wide page") << false << QSize(400, 100) << QPoint(27, 31);
        QTest::newRow("list, tall page") << false << QSize(100, 400) << QPoint(27, 31);
        QTest::newRow("grid, wide page") << true << QSize(400, 100) << QPoint(97, 81);
        QTest::newRow("grid, tall page") << true << QSize(100, 400) << QPoint(97, 81);
    }
    void thumbnailKeepsProportions()
    {
        QFETCH(bool, grid);
        QFETCH(QSize, picture);
        QFETCH(QPoint, centre);
        QTemporaryDir dir;
        QImage image(picture, QImage::Format_RGB32);
        image.fill(Qt::red);
        CloudFilePropInfo record = file(QStringLiteral("a.pdf"));
        // The cover is a PNG, which loses nothing, so the red painted can be looked for as the
        // exact colour.
        record.imagePath = dir.filePath(QStringLiteral("cover.png"));
        QVERIFY(image.save(record.imagePath));
        List list({record});
        if (grid)
            list.view.setViewMode(QListView::IconMode);
        const QImage painted = list.paint(0, {});
        // Grows to the smallest rectangle around the pure red pixels. Edge pixels blended by the
        // scaling are not counted, so it may be slightly smaller than the picture drawn.
        QRect drawn;
        for (int y = 0; y < painted.height(); ++y)
            for (int x = 0; x < painted.width(); ++x)
                if (painted.pixel(x, y) == qRgb(255, 0, 0))
                    drawn |= QRect(x, y, 1, 1);
        // Also keeps the division by the height below from meeting zero.
        QVERIFY(!drawn.isEmpty());
        const double ratio = double(drawn.width()) / drawn.height();
        const double expected = double(picture.width()) / picture.height();
        // The wide picture has a ratio of 4 and the tall one 0.25. The tolerance of a quarter
        // allows for lost edge pixels on the short side, yet a picture stretched to a square, with
        // ratio 1, misses by 0.75 or by 3 and fails.
        QVERIFY2(qAbs(ratio - expected) / expected < 0.25,
                 qPrintable(QStringLiteral("drawn %1 x %2").arg(drawn.width()).arg(drawn.height())));
        // The distance adds the offsets in x and y; two pixels leave room for rounding in the
        // scaling and in QRect::center.
        QVERIFY((drawn.center() - centre).manhattanLength() <= 2);
    }

    // A row whose file changed (another size or change time) draws its cover as it is now on disk; an unchanged
    // one keeps the picture it drew.
    void coverFollowsAChangedFile_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::newRow("cover written again") << true;
        QTest::newRow("cover unchanged") << false;
    }
    void coverFollowsAChangedFile()
    {
        QFETCH(bool, changed);
        QTemporaryDir dir;
        QImage image(QSize(100, 140), QImage::Format_RGB32);
        image.fill(Qt::red);
        CloudFilePropInfo record = file(QStringLiteral("a.pdf"));
        record.imagePath = dir.filePath(QStringLiteral("cover.png"));
        record.localProp.fileSize = 1000;
        record.localProp.modifyTime = QDateTime(QDate(2026, 12, 1), QTime(9, 0));
        QVERIFY(image.save(record.imagePath));
        List list({record});
        list.view.setViewMode(QListView::IconMode);
        const QPoint centre(97, 81);
        // This first painting gives the delegate a picture to remember; without it the later
        // checks would say nothing about replacing one.
        QCOMPARE(list.paint(0, {}).pixel(centre), qRgb(255, 0, 0));
        // The file's own record may already say its new size when the cover is written again (the Home page was
        // shown between the change and the reopen): the picture itself decides.
        record.localProp.fileSize = 2000;
        // Only the record changes here, not the cover on disk, so the picture has to stay red.
        list.view.listModel()->updateData(0, record);
        QCOMPARE(list.paint(0, {}).pixel(centre), qRgb(255, 0, 0));
        if (changed) {
            image.fill(Qt::blue);
            QVERIFY(image.save(record.imagePath));
            QFile cover(record.imagePath);
            QVERIFY(cover.open(QIODevice::ReadWrite));
            // Both covers are plain pictures of one size and may be saved within the same tick of
            // the file system's clock. A time five seconds ahead makes the change certain to be
            // seen. setFileTime needs the file open.
            QVERIFY(cover.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
        }
        // The record is the same in both cases, so a blue pixel can come only from the cover file
        // having changed.
        QCOMPARE(list.paint(0, {}).pixel(centre), changed ? qRgb(0, 0, 255) : qRgb(255, 0, 0));
    }

    // The row after a highlighted row draws no separator line at its top.
    void separatorsSkipAfterHighlight()
    {
        List list({file(QStringLiteral("a.pdf")), file(QStringLiteral("b.pdf")), file(QStringLiteral("c.pdf"))});
        // The image is thrown away; the call is made for what the delegate remembers of it. Rows
        // have to be painted from top to bottom, as row 1 looks back at row 0 here.
        list.paint(0, QStyle::State_Selected);
        const QColor line(244, 245, 246);
        // The separator would be the row's first pixel line, at y 64 for row 1 and y 128 for row
        // 2. Row 2 follows a row that was not highlighted, so its line is back, which also shows
        // that the colour looked for is the right one.
        QVERIFY(list.paint(1, {}).pixelColor(400, 64) != line);
        QCOMPARE(list.paint(2, {}).pixelColor(400, 128), line);
    }
};

VYX_TEST_MAIN(tst_BaseListDelegate)
#include "tst_baselistdelegate.moc"
