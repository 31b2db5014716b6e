/*
 * Drives the assistant panel's widgets the way a user or a Qt view would and checks what comes
 * out: sizes, pictures, signals, texts and opened pages. Records go into an AiDataItemModel, a
 * QListView shows them through an AiDelegate, and the tests ask that delegate for sizes and icon
 * rectangles or hand it mouse presses. Further tests build the file card, the consent dialog and
 * the whole AiFrame by themselves. The tests share process-wide state, namely the settings file,
 * the delegate's static spin angle and the list of top-level windows, so they set up or clear what
 * they depend on.
 */
#include "ai/aidataitemmodel.h"
#include "ai/aidelegate.h"
#include "ai/aiframe.h"
#include "ai/aimanager.h"
#include "ai/aiprivacypolicydialog.h"
#include "ai/filelabel.h"
#include "app/guiutil.h"
#include "app/settingsutil.h"
#include "app/singleton.h"
#include "cloud/cloudmanager.h"
#include "document/docbusinesscontroller.h"
#include "fakes/fakeaccountservice.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "widgets/messagedialog.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QListView>
#include <QScrollBar>
#include <QMenu>
#include <QPushButton>
#include <QResource>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrlQuery>
#include <QtTest>

namespace {

// Makes a heap record that the tests hand to a model and never delete themselves. The time is a
// fixed string so that the role returning it can be compared exactly.
AiMessageData *row(AiMessageData::RoleType role, const QString &text, bool selectable = true,
                   AiMessageData::MessageStatus status = AiMessageData::Normal)
{
    auto *record = new AiMessageData;
    record->roleType = role;
    record->aiText = text;
    record->selectable = selectable;
    record->status = status;
    record->time = QStringLiteral("2024/01/02 03:04:05");
    return record;
}

// On a release the set of held buttons is empty, while on a press it holds the pressed button, as
// Qt reports them. The same point serves as local and global position, so the global one is not a
// real screen position.
QMouseEvent mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    return QMouseEvent(type, QPointF(at), QPointF(at), button,
                       type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
}

} // namespace

// Qt Test runs initTestCase first, cleanupTestCase last and the other slots in the order declared
// here. A slot ending in _data fills the table for the slot of the same name without that ending,
// which then runs once per row.
class tst_AiWidgets : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void modelRowsAndRoles();
    void modelFlags_data();
    void modelFlags();
    void bubbleSizes();
    void shortTextsStayOnOneLine();
    void keptLayoutsFollowChanges_data();
    void keptLayoutsFollowChanges();
    void pressesOnBubbles_data();
    void pressesOnBubbles();
    void waitIconTurns();
    void fileCard();
    void consentFollowsTheBox();
    void consentLinks_data();
    void consentLinks();
    void questionBoxHeightAndButton();
    void panelIcons();
    void keysSend_data();
    void keysSend();
    void loginWithoutService();
};

void tst_AiWidgets::initTestCase()
{
    // Test mode comes before the first question for a path, so that locations taken from
    // QStandardPaths are test ones and not the user's own.
    QStandardPaths::setTestModeEnabled(true);
    // The expected texts hold formatted numbers such as "1.50 MB"; under a locale with a decimal
    // comma they could come out differently.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(QResource::registerResource(testenv::appBinDir() + "/res/generalres.rcc"));
    // Starts from no stored settings, so values kept from an earlier run cannot decide the
    // outcome. A missing file is fine, as the result of remove is not checked.
    QFile::remove(SettingsUtil::settingsFilePath());
}

void tst_AiWidgets::cleanupTestCase()
{
    Singleton<CloudManager>::destroy();
}

void tst_AiWidgets::modelRowsAndRoles()
{
    AiDataItemModel model;
    // The tester listens to the model's signals and checks the model's consistency at every change
    // below, so a wrong begin or end call fails this test even where no line here compares
    // anything.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);
    // A row outside the model gives null, both 0 in an empty model and a negative number.
    QVERIFY(!model.rowData(0));
    QVERIFY(!model.rowData(-1));
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // Clearing a model that is already empty still announces a reset.
    model.clear();
    QCOMPARE(reset.size(), 1);

    // The rows are added out of order on purpose: "second" goes in first, "first" is then inserted
    // at 0 and "third" appended, which leaves first, second, third. Row 1 must therefore be the
    // Question.
    model.addData(row(AiMessageData::Question, "second"));
    model.insertData(0, row(AiMessageData::Answer, "first"));
    model.addData(row(AiMessageData::Tip, "third"));
    QCOMPARE(model.rowData(0)->aiText, QStringLiteral("first"));
    const QModelIndex index = model.index(1, 0);
    QCOMPARE(model.data(index, Qt::EditRole), model.data(index, Qt::DisplayRole));
    QCOMPARE(model.data(index, Qt::DisplayRole).toString(), QStringLiteral("second"));
    QCOMPARE(model.data(index, Qt::UserRole + 2).value<AiMessageData::RoleType>(), AiMessageData::Question);
    QCOMPARE(model.data(index, Qt::UserRole + 4).toString(), QStringLiteral("2024/01/02 03:04:05"));
    // A role number the model does not serve gives an invalid QVariant, and so does an index that
    // does not exist, like row 5 of three rows.
    QVERIFY(!model.data(index, Qt::UserRole + 3).isValid());
    QVERIFY(!model.data(index, Qt::UserRole + 7).isValid());
    QVERIFY(!model.data(model.index(5, 0), Qt::DisplayRole).isValid());
    const QHash<int, QByteArray> names = model.roleNames();
    QCOMPARE(names.size(), 5);
    QCOMPARE(names.value(Qt::DisplayRole), QByteArray("aiText"));
    QVERIFY(!names.contains(Qt::EditRole) && !names.contains(Qt::UserRole + 6));

    // rowsRemoved carries parent, first and last. Removing row 2 alone must give 2 for both ends,
    // not a range that runs past it.
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.removeData(2);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), 2);
    QCOMPARE(removed.at(0).at(2).toInt(), 2);
    QCOMPARE(model.rowCount(), 2);
}

void tst_AiWidgets::modelFlags_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("selectable");
    QTest::addColumn<int>("flags");
    // 34 is Qt::ItemIsEnabled (32) plus Qt::ItemIsEditable (2). A row gets it when it is a
    // question or an answer and its record is selectable; a Tip stays at 0 even with selectable
    // set.
    QTest::newRow("question") << int(AiMessageData::Question) << true << 34;
    QTest::newRow("answer") << int(AiMessageData::Answer) << true << 34;
    QTest::newRow("tip") << int(AiMessageData::Tip) << true << 0;
    QTest::newRow("streaming answer") << int(AiMessageData::Answer) << false << 0;
    QTest::newRow("question not selectable") << int(AiMessageData::Question) << false << 0;
}

void tst_AiWidgets::modelFlags()
{
    QFETCH(int, role);
    QFETCH(bool, selectable);
    AiDataItemModel model;
    model.addData(row(AiMessageData::RoleType(role), "text", selectable));
    // QTEST compares with the column of that name in the current row, which is why "flags" is not
    // fetched above.
    QTEST(int(model.flags(model.index(0, 0))), "flags");
}

// The expected sizes are not fixed numbers but come from a QTextDocument laid out here with the
// delegate's own font, so the test holds for whatever font the machine has. Around the text the
// bubble adds 24 in width and 42 in height; a Tip adds 44 in width, 20 more than the others.
void tst_AiWidgets::bubbleSizes()
{
    QListView view;
    view.resize(300, 400);
    AiDataItemModel model;
    const QString longText = QStringLiteral("word ").repeated(60);
    model.addData(row(AiMessageData::Question, "Hi there"));
    model.addData(row(AiMessageData::Tip, "Hi there"));
    model.addData(row(AiMessageData::Answer, longText));
    // Role 7 stands for a value the delegate has no bubble for; its size hint must be the invalid
    // QSize(-1, -1). It sits at row 3, which the loop at the end skips for that reason.
    model.addData(row(AiMessageData::RoleType(7), "odd"));
    // A link, a path or a hash longer than the bubble is broken inside the word, not cut off at the edge.
    model.addData(row(AiMessageData::Answer, QStringLiteral("X").repeated(500)));
    view.setModel(&model);
    AiDelegate delegate(&view);
    QStyleOptionViewItem option;
    option.widget = &view;
    const QFont font = AiDelegate::textFont();
    const int width = AiDelegate::lineWidth(QStringLiteral("Hi there"), font);
    QTextDocument document;
    document.setDefaultFont(font);
    // Without this the document's default margin would be counted into the height and the sums
    // below would not match.
    document.setDocumentMargin(0);
    document.setPlainText(QStringLiteral("Hi there"));
    document.setTextWidth(width);
    const int lineHeight = int(document.size().height());
    QCOMPARE(delegate.sizeHint(option, model.index(0, 0)), QSize(width + 24, lineHeight + 42));
    QCOMPARE(delegate.sizeHint(option, model.index(1, 0)), QSize(width + 44, lineHeight + 42));
    const QSize wrapped = delegate.sizeHint(option, model.index(2, 0));
    // The view is 300 wide, the text wraps at 300 - 36 = 264, and with the 24 around it the bubble
    // is 288 wide.
    QCOMPARE(wrapped.width(), 300 - 36 + 24);
    QVERIFY(wrapped.height() > 3 * lineHeight + 42);
    QCOMPARE(delegate.sizeHint(option, model.index(3, 0)), QSize(-1, -1));
    const QSize longWord = delegate.sizeHint(option, model.index(4, 0));
    QCOMPARE(longWord.width(), 300 - 36 + 24);
    // 500 letters without a space must spread over more than ten lines; a word left unbroken would
    // stay one line high.
    QVERIFY2(longWord.height() > 10 * lineHeight + 42, qPrintable(QString::number(longWord.height())));

    // A conversation taller than the list: its rows fit beside the scroll bar, so no bubble is cut at either side.
    for (int i = 0; i < 12; ++i)
        model.addData(row(i % 2 ? AiMessageData::Question : AiMessageData::Answer, longText));
    // The delegate is installed only now, since the checks above call sizeHint directly. From here
    // the view lays out its 17 rows with it, which brings up the scroll bar.
    view.setItemDelegate(&delegate);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The bar appears once the view has done its layout, possibly some events later, so the check
    // polls instead of looking once.
    QTRY_VERIFY(view.verticalScrollBar()->isVisible());
    for (int i = 0; i < model.rowCount(); ++i) {
        if (i == 3)
            continue;
        // The viewport is narrower than the 300 of the view once the bar is shown, so a bubble
        // sized from the full view width would fail here.
        const int bubble = delegate.sizeHint(option, model.index(i, 0)).width();
        QVERIFY2(bubble <= view.viewport()->width(),
                 qPrintable(QStringLiteral("row %1: %2 > %3").arg(i).arg(bubble).arg(view.viewport()->width())));
    }
}

// A bubble is as wide as its text: a short question or answer never wraps its last word onto a second line.
void tst_AiWidgets::shortTextsStayOnOneLine()
{
    QListView view;
    view.resize(300, 400);
    AiDataItemModel model;
    // The texts mix very narrow and very wide letters, single letters between spaces and pairs
    // that a font may join into one glyph. In these a width measured for the line can differ from
    // the one the layout needs.
    const QStringList texts{"retry me", "second?", "Hi there", "What is on page 2?", "a b c d e f g", "lllll iiiii",
                            "Summarize it", "WWW mmm", "fi fl ff", "x"};
    for (const QString &text : texts)
        model.addData(row(AiMessageData::Question, text));
    view.setModel(&model);
    AiDelegate delegate(&view);
    QStyleOptionViewItem option;
    option.widget = &view;
    QTextDocument document;
    document.setDefaultFont(AiDelegate::textFont());
    document.setDocumentMargin(0);
    document.setPlainText(QStringLiteral("x"));
    // No text width is set on this document, so nothing wraps and its height is that of exactly
    // one line.
    const int lineHeight = int(document.size().height());
    for (int i = 0; i < texts.size(); ++i)
        QVERIFY2(delegate.sizeHint(option, model.index(i, 0)).height() == lineHeight + 42, qPrintable(texts.at(i)));
}

void tst_AiWidgets::keptLayoutsFollowChanges_data()
{
    // The strings select the branches in keptLayoutsFollowChanges, where both "grow" rows share
    // one branch by their prefix. A new string without a branch there would change nothing, and
    // its row would check nothing.
    QTest::addColumn<QString>("change");
    QTest::newRow("short answer grows past the wrap width") << "grow short";
    QTest::newRow("long answer grows at its end") << "grow long";
    QTest::newRow("text replaced by one of the same length") << "replace";
    QTest::newRow("status row turns into the answer") << "tip to answer";
    QTest::newRow("row inserted above") << "insert";
    QTest::newRow("row removed above") << "remove";
    QTest::newRow("view narrower") << "narrower";
    QTest::newRow("cleared and filled again") << "refill";
}

// A panel that kept its rows' layouts through a change shows what a panel made after it shows.
void tst_AiWidgets::keptLayoutsFollowChanges()
{
    // Two views share one model. The kept view is laid out and painted before the change, the
    // fresh one is made after it; equal size hints and equal pictures at top and bottom show that
    // the kept delegate holds on to nothing outdated.
    QFETCH(QString, change);
    const QString longText = QStringLiteral("Long answer words ").repeated(30) + "\n\n" +
                             QStringLiteral("second paragraph ").repeated(20);
    AiDataItemModel model;
    model.addData(row(AiMessageData::Question, "Hi there"));
    model.addData(row(AiMessageData::Answer, "iiii iiii"));
    model.addData(row(AiMessageData::Question, "A question long enough to wrap over two lines of its bubble"));
    if (change == "grow short")
        model.addData(row(AiMessageData::Answer, "Short"));
    else if (change == "tip to answer")
        model.addData(row(AiMessageData::Tip, "I'll think about it again..."));
    else
        model.addData(row(AiMessageData::Answer, longText));
    // Both views go through the same set-up, so a difference in the pictures comes from the rows
    // and not from scroll mode or scroll bars.
    auto setUp = [&model](QListView &view, AiDelegate &delegate) {
        view.resize(300, 400);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        view.show();
        return QTest::qWaitForWindowExposed(&view);
    };
    QListView kept;
    AiDelegate keptDelegate(&kept);
    QVERIFY(setUp(kept, keptDelegate));
    // Lays out and paints the view at its top and then at its bottom, so that the delegate has
    // worked on the old texts before they change. Without this the kept view would be as new as
    // the fresh one.
    kept.doItemsLayout();
    kept.viewport()->repaint();
    kept.scrollToBottom();
    kept.viewport()->repaint();

    // The record is changed in place through this pointer. Writing a field sends no model signal,
    // so the delegate has to notice the new content by itself when asked again.
    AiMessageData *last = model.rowData(3);
    if (change.startsWith("grow")) {
        // In steps, as a stream arrives.
        for (int i = 0; i < 12; ++i) {
            // A line break follows at i = 4 and i = 9, so the text grows by new paragraphs as well
            // as by longer lines.
            last->aiText += QStringLiteral(" more words") + (i % 5 == 4 ? "\n" : "");
            // Laying out and painting at each step lets the delegate meet the text half grown, not
            // just at its final length.
            kept.doItemsLayout();
            kept.viewport()->repaint();
        }
    } else if (change == "replace") {
        // "iiii iiii" and "WWWW WWWW" both have nine characters but very different widths, so
        // comparing lengths alone would miss this change.
        model.rowData(1)->aiText = QStringLiteral("WWWW WWWW");
    } else if (change == "tip to answer") {
        last->roleType = AiMessageData::Answer;
        last->aiText = QStringLiteral("The answer");
    } else if (change == "insert") {
        // The older rows all move down by one, the last from 3 to 4, so a layout remembered by row
        // number would now belong to another text.
        model.insertData(0, row(AiMessageData::Answer, "An older answer from the history, long enough to wrap"));
    } else if (change == "remove") {
        model.removeData(0);
    } else if (change == "narrower") {
        kept.resize(220, 400);
    } else if (change == "refill") {
        // Row 0 gets the text it had before, "Hi there", but as an Answer instead of a Question,
        // and the model shrinks from four rows to two.
        model.clear();
        model.addData(row(AiMessageData::Answer, "Hi there"));
        model.addData(row(AiMessageData::Question, "iiii"));
    }

    QListView fresh;
    AiDelegate freshDelegate(&fresh);
    QVERIFY(setUp(fresh, freshDelegate));
    // The set-up gives 300 by 400, while the kept view is 220 wide in the "narrower" case; the
    // sizes must agree before anything is compared.
    fresh.resize(kept.size());
    QStyleOptionViewItem keptOption;
    keptOption.widget = &kept;
    QStyleOptionViewItem freshOption;
    freshOption.widget = &fresh;
    for (int i = 0; i < model.rowCount(); ++i)
        QCOMPARE(keptDelegate.sizeHint(keptOption, model.index(i, 0)),
                 freshDelegate.sizeHint(freshOption, model.index(i, 0)));
    // Both views are laid out again, as changes made directly in a record did not ask for it.
    kept.doItemsLayout();
    fresh.doItemsLayout();
    kept.scrollToTop();
    fresh.scrollToTop();
    QCOMPARE(kept.viewport()->grab().toImage(), fresh.viewport()->grab().toImage());
    kept.scrollToBottom();
    fresh.scrollToBottom();
    QCOMPARE(kept.viewport()->grab().toImage(), fresh.viewport()->grab().toImage());
}

void tst_AiWidgets::pressesOnBubbles_data()
{
    // role and status are plain numbers that the test casts back to the enums. The last four
    // columns are what one press must lead to: whether the filter swallows it, how many signals of
    // each kind are sent, and the mouse state afterwards.
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("where"); // "copy", "retry", "shared" (the columns both rectangles hold), "text"
    QTest::addColumn<bool>("consumed");
    QTest::addColumn<int>("copies");
    QTest::addColumn<int>("retries");
    QTest::addColumn<int>("mouseState");
    QTest::newRow("answer copy") << int(AiMessageData::Answer) << 0 << "copy" << true << 1 << 0 << 2;
    QTest::newRow("question copy") << int(AiMessageData::Question) << 1 << "copy" << true << 1 << 0 << 2;
    // Where the copy and retry rectangles overlap, copy wins: one copy signal and no retry.
    QTest::newRow("question shared column") << int(AiMessageData::Question) << 0 << "shared" << true << 1 << 0 << 2;
    QTest::newRow("question retry, normal") << int(AiMessageData::Question) << 0 << "retry" << true << 0 << 1 << 2;
    QTest::newRow("question retry, timed out") << int(AiMessageData::Question) << 3 << "retry" << true << 0 << 1 << 2;
    QTest::newRow("question retry, retryable") << int(AiMessageData::Question) << 2 << "retry" << true << 0 << 1 << 2;
    // An answer has no retry icon: at that place its copy icon takes the press.
    QTest::newRow("answer at the retry place") << int(AiMessageData::Answer) << 0 << "retry" << true << 1 << 0 << 2;
    // A press on the text is not consumed, so it can go on to the view, yet the mouse state still
    // becomes 2. On a status row the state stays 0.
    QTest::newRow("answer text") << int(AiMessageData::Answer) << 0 << "text" << false << 0 << 0 << 2;
    QTest::newRow("status row") << int(AiMessageData::Tip) << 0 << "text" << false << 0 << 0 << 0;
}

void tst_AiWidgets::pressesOnBubbles()
{
    QFETCH(int, role);
    QFETCH(int, status);
    QFETCH(QString, where);
    QListView view;
    view.resize(300, 400);
    AiDataItemModel model;
    model.addData(row(AiMessageData::RoleType(role), "A short bubble", true, AiMessageData::MessageStatus(status)));
    view.setModel(&model);
    AiDelegate delegate(&view);
    view.setItemDelegate(&delegate);
    view.viewport()->setProperty("initName", QStringLiteral("aiListView"));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QModelIndex index = model.index(0, 0);
    // The rectangle is known only after the view has laid out its row, so the view is shown first.
    // The icon places below are derived from it.
    const QRect item = view.visualRect(index);
    QStyleOptionViewItem option;
    option.widget = &view;
    option.rect = item;
    QPoint at = delegate.doTextRect(option, index).center();
    if (where == "copy")
        at = delegate.doCopyRect(item, index).center();
    else if (where == "retry")
        at = delegate.doRetryRect(item).center() - QPoint(4, 0);
    else if (where == "shared")
        at = QPoint(delegate.doRetryRect(item).right(), delegate.doCopyRect(item, index).top() + 3);
    QSignalSpy copies(&delegate, &AiDelegate::signalCopyClicked);
    QSignalSpy retries(&delegate, &AiDelegate::signalRetryClicked);
    QMouseEvent press = mouse(QEvent::MouseButtonPress, at);
    // The filter is called directly instead of through the event system, because its return value
    // is part of what is checked.
    QTEST(delegate.eventFilter(view.viewport(), &press), "consumed");
    QTEST(int(copies.size()), "copies");
    QTEST(int(retries.size()), "retries");
    QTEST(delegate.mouseState(), "mouseState");
}

void tst_AiWidgets::waitIconTurns()
{
    QListView view;
    AiDataItemModel model;
    model.addData(row(AiMessageData::Tip, "Uploading..."));
    AiDelegate delegate(&view);
    QImage image(300, 100, QImage::Format_ARGB32);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 300, 60);
    // The angle is static and shared by the delegates, so paints in earlier tests may have moved
    // it. The test therefore starts from the current value instead of assuming one.
    const int before = AiDelegate::spinAngle();
    delegate.paint(&painter, option, model.index(0, 0));
    // One paint of a Tip turns the icon by one degree, and 360 is followed by 1, not by 0 or 361.
    QCOMPARE(AiDelegate::spinAngle(), before == 360 ? 1 : before + 1);
    // At most 359 paints lead from any angle to 360; the limit of 400 ends the loop if the angle
    // stops moving.
    for (int i = 0; i < 400 && AiDelegate::spinAngle() != 360; ++i)
        delegate.paint(&painter, option, model.index(0, 0));
    QCOMPARE(AiDelegate::spinAngle(), 360);
    delegate.paint(&painter, option, model.index(0, 0));
    QCOMPARE(AiDelegate::spinAngle(), 1);
}

void tst_AiWidgets::fileCard()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.final.pdf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 1572864 bytes are 1.5 × 1024 × 1024, hence "1.50 MB" below. Resizing gives the file its
    // length without writing content.
    QVERIFY(file.resize(1572864));
    file.close();
    FileLabel card;
    card.setPageNumber(3);
    // With a page number but no file yet, the size part reads "0 bytes".
    QCOMPARE(card.sizePageLabel()->text(), QStringLiteral("0 bytes · 3pages"));
    // The width is fixed before the name is set, here and again below, because the name is
    // shortened to the width the label has.
    card.nameLabel()->setFixedWidth(200);
    card.setFileName(path);
    card.setPageNumber(12);
    // Only the last suffix is dropped: "report.final.pdf" shows as "report.final".
    QCOMPARE(card.nameLabel()->text(), QStringLiteral("report.final"));
    QCOMPARE(card.sizePageLabel()->text(), QStringLiteral("1.50 MB · 12pages"));
    card.nameLabel()->setFixedWidth(60);
    card.setFileName(dir.filePath(QStringLiteral("a-rather-long-document-name-for-the-card.pdf")));
    const QString shown = card.nameLabel()->text();
    // U+2026 is the ellipsis character. The name still begins with 'a' and ends with the 'd' of
    // "card", so it is cut in the middle, after ".pdf" has been taken off.
    QVERIFY(shown.contains(QChar(0x2026)));
    QVERIFY(shown.startsWith(QLatin1Char('a')) && shown.endsWith(QLatin1Char('d')));
}

void tst_AiWidgets::consentFollowsTheBox()
{
    AiPrivacyPolicyDialog dialog;
    QSignalSpy enable(&dialog, &AbsDialogWidget::SigButtonEnable);
    dialog.show();
    // Showing the dialog already sends one signal with false, so the button starts disabled until
    // the box is ticked; unticking disables it again.
    QCOMPARE(enable.size(), 1);
    QCOMPARE(enable.at(0), (QVariantList{0, false}));
    dialog.checkBox()->click();
    QCOMPARE(enable.last(), (QVariantList{0, true}));
    dialog.checkBox()->click();
    QCOMPARE(enable.last(), (QVariantList{0, false}));
    QCOMPARE(dialog.size(), QSize(432, 324));
}

void tst_AiWidgets::consentLinks_data()
{
    QTest::addColumn<bool>("agreement");
    QTest::addColumn<QString>("site"); // LinkUrl
    QTest::addColumn<QString>("page"); // the page's code in the link opened; empty: none opens
    // Gives four rows, each link with and without a site. The opened address names the page in its
    // query item "a": "tc" for the agreement, "p" for the policy.
    for (const bool agreement : {true, false}) {
        const char *name = agreement ? "License Agreement" : "Privacy Policy";
        QTest::addRow("%s, no web site", name) << agreement << QString() << QString();
        QTest::addRow("%s, web site", name) << agreement << QStringLiteral("https://go.example.org")
                                            << QString::fromLatin1(agreement ? "tc" : "p");
    }
}

// The consent's links, while the consent is modal as the assistant shows it: with a web site they open its page;
// without one the notice saying so comes on top of the consent and takes input, so that its OK closes it.
void tst_AiWidgets::consentLinks()
{
    QFETCH(bool, agreement);
    QFETCH(QString, site);
    QFETCH(QString, page);
    // The temporary QSettings writes the value to the file when it is destroyed at the end of this
    // statement, before the dialog exists. Rows without a site write the empty string too, so they
    // do not inherit the site of the row before.
    QSettings(SettingsUtil::settingsFilePath(), QSettings::IniFormat)
        .setValue(QStringLiteral("Services/LinkUrl"), site);
    fakes::FakeBrowser browser(nullptr);
    // A notice left by a failure would block the next cases.
    const auto closeNotices = qScopeGuard([] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("serviceNotice"))
                widget->close();
        }
    });
    AiPrivacyPolicyDialog dialog;
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(agreement ? dialog.agreementLabel() : dialog.privacyLabel(), Qt::LeftButton);
    MessageDialog *notice = nullptr;
    // The click does not hand back the notice, so it is looked up among the top-level windows by
    // type, visibility and object name.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<MessageDialog *>(widget);
        if (box && box->isVisible() && box->objectName() == QLatin1String("serviceNotice"))
            notice = box;
    }
    if (!page.isEmpty()) {
        QVERIFY(!notice);
        QCOMPARE(browser.opened.size(), 1);
        QCOMPARE(QUrlQuery(browser.opened.at(0)).queryItemValue(QStringLiteral("a")), page);
        return;
    }
    QVERIFY(browser.opened.isEmpty());
    QVERIFY(notice);
    QVERIFY(notice->tipLabel()->text().startsWith(QStringLiteral("No web site is set up")));
    QVERIFY(QTest::qWaitForWindowExposed(notice));
    // Closing may delete the notice while QTRY_VERIFY runs the event loop. The QPointer then
    // becomes null, and the check accepts both a deleted and a hidden notice.
    QPointer<MessageDialog> guard(notice);
    // Through the window system, which holds back input from windows under a modal one.
    QPushButton *ok = notice->confirmButton();
    // The click goes to the window and not to the button, so the button's centre is first mapped
    // into the notice's coordinates.
    QTest::mouseClick(notice->windowHandle(), Qt::LeftButton, {}, ok->mapTo(notice, ok->rect().center()));
    QTRY_VERIFY(!guard || !guard->isVisible());
    // The OK must close the notice alone and leave the consent open.
    QVERIFY(dialog.isVisible());
}

void tst_AiWidgets::questionBoxHeightAndButton()
{
    QSharedPointer<DocBusinessController> controller(new DocBusinessController);
    AiFrame frame(controller);
    frame.resize(600, 700);
    frame.show();
    // The panel keeps its width of 320 although 600 was asked for.
    QCOMPARE(frame.width(), 320);
    QTextEdit *box = frame.form().aiTextEdit;
    QCOMPARE(box->height(), 40);
    box->setPlainText(QStringLiteral("line\n").repeated(20));
    // The text has 21 lines, the last one empty, and 144 pixels leave less than 7 for each, so the
    // box stops growing at a ceiling. Emptied, it returns to 40.
    QCOMPARE(box->height(), 144);
    box->clear();
    QCOMPARE(box->height(), 40);
    QResizeEvent resize(QSize(280, 40), box->size());
    QCoreApplication::sendEvent(box, &resize);
    // For a box 280 wide the 28-pixel button starts at 280 - 12 - 28 = 240 and is centred in the
    // height of 40 at (40 - 28) / 2 = 6. The text wraps at 220, which leaves 20 pixels before the
    // button.
    QCOMPARE(frame.sendButton()->geometry(), QRect(240, 6, 28, 28));
    QCOMPARE(box->lineWrapColumnOrWidth(), 220);
    QCOMPARE(frame.sendButton()->parentWidget(), box);
}

void tst_AiWidgets::panelIcons()
{
    QSharedPointer<DocBusinessController> controller(new DocBusinessController);
    AiFrame frame(controller);
    const AiFrameForm &form = frame.form();
    // A QIcon made from a path that does not resolve reports no error, so the test asks for a
    // pixmap to see that a picture was really loaded.
    QVERIFY(!form.AiOption->icon().pixmap(16).isNull());
    QVERIFY(!form.AiOption->menu()->actions().value(0)->icon().pixmap(16).isNull());
    QVERIFY(!form.AiClose->icon().pixmap(16).isNull());
    for (const QLabel *label : {form.aiIcon20, form.beginAiIcon80, form.logInAiIcon80, form.netError})
        QVERIFY2(!label->pixmap().isNull(), qPrintable(label->objectName()));
    for (const char *name : {":/img/ai/copy.png", ":/img/ai/wait.png", ":/img/ai/send.svg", ":/img/ai/retry.svg"})
        QVERIFY2(!QIcon(QString::fromLatin1(name)).pixmap(16).isNull(), name);
}

void tst_AiWidgets::keysSend_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("sends");
    QTest::newRow("Return") << int(Qt::Key_Return) << 0 << true;
    QTest::newRow("Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
    // Return sends with Shift or Ctrl held as well, rather than starting a new line.
    QTest::newRow("Shift+Return") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true;
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << true;
    QTest::newRow("a letter") << int(Qt::Key_A) << 0 << false;
}

void tst_AiWidgets::keysSend()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, sends);
    QSharedPointer<DocBusinessController> controller(new DocBusinessController);
    AiFrame frame(controller);
    frame.show();
    QTextEdit *box = frame.form().aiTextEdit;
    // A disabled widget takes no key input, so the box is enabled by hand before typing.
    box->setEnabled(true);
    box->setPlainText(QStringLiteral("ask"));
    QTest::keyClick(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // The frame and its model are new for each row, so the count is the number of rows this one
    // key press added.
    QCOMPARE(frame.model()->rowCount(), sends ? 1 : 0);
    if (!sends)
        return;
    QCOMPARE(frame.model()->rowData(0)->aiText, QStringLiteral("ask"));
    QCOMPARE(box->toPlainText(), QString());
    // No socket: the question is marked at once, with no waiting row.
    QCOMPARE(frame.model()->rowData(0)->status, AiMessageData::TimedOut);
    // An empty box sends nothing.
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(frame.model()->rowCount(), 1);
}

// With no service set up, "Log In Or Sign up" says so instead of doing nothing.
void tst_AiWidgets::loginWithoutService()
{
    QSharedPointer<DocBusinessController> controller(new DocBusinessController);
    AiFrame frame(controller);
    frame.show();
    frame.form().aiLogin->click();
    QStringList notices;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<MessageDialog *>(widget);
        if (box && box->isVisible() && box->objectName() == QLatin1String("serviceNotice")) {
            // The text is read before close, as closing may delete the box. Closing it here also
            // keeps it out of the way of later tests.
            notices.append(box->tipLabel()->text());
            box->close();
        }
    }
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices.first().startsWith(QStringLiteral("No AI service is set up for this copy of Corvandell PDF.")),
             qPrintable(notices.first()));
}

VYX_TEST_MAIN(tst_AiWidgets)
#include "tst_aiwidgets.moc"
