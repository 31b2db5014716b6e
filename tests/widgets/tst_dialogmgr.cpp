/*
 * Tests dialogs made of two parts: a content held by a shared pointer and a BaseDialog frame that
 * DialogMgr puts around it and finds again by the content's dialog id. DialogExec() blocks, so
 * modal tests queue a step that ends the dialog from inside its loop and then compare the returned
 * id. Modeless tests call DialogShow() and work on the frame directly. A frame is deleted later
 * while its content lives on, so tests watch it through QPointer, and cleanup() delivers pending
 * deletions.
 */
#include "support/testmain.h"
#include "widgets/aboutwidget.h"
#include "widgets/basedialog.h"
#include "widgets/dialogmgr.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QToolButton>

#include <algorithm>
#include <functional>

namespace {

// A content that counts how often it is asked to close and can offer a bottom widget.
class Content : public AbsDialogWidget
{
public:
    // The fixed 400 x 100 size lets the tests work out the frame's size from it.
    explicit Content(QWidget *parent = nullptr, bool withBottom = false) : AbsDialogWidget(parent)
    {
        setFixedSize(400, 100);
        setWindowTitle(QStringLiteral("Title"));
        if (withBottom)
            m_bottom = new QCheckBox(QStringLiteral("Remember"), this);
    }
    // Null without a bottom widget, which decides whether a row without buttons may be hidden.
    QWidget *DefBottomWidget() override { return m_bottom; }
    void DialogCloseClicked() override
    {
        // Counted before the check, so a refused close counts too. Leaving out the base call is
        // what keeps the dialog open.
        ++closeCalls;
        if (!keepOpen)
            AbsDialogWidget::DialogCloseClicked();
    }
    int closeCalls = 0;
    // As a content whose user chose to keep its running work.
    bool keepOpen = false;

private:
    QCheckBox *m_bottom = nullptr;
};

// Object names of the visible row buttons, left to right.
QStringList rowButtons(BaseDialog *frame)
{
    QList<QPushButton *> buttons;
    for (QPushButton *b : frame->bottomWidget()->findChildren<QPushButton *>()) {
        // isVisible() is false for children of a hidden frame, so the list is empty unless the
        // frame is showing.
        if (b->isVisible())
            buttons.append(b);
    }
    // findChildren() does not follow the layout, so the position on screen gives the order.
    std::sort(buttons.begin(), buttons.end(), [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
    QStringList names;
    for (QPushButton *b : buttons)
        names.append(b->objectName());
    return names;
}

// Runs `step` on the frame of `content` once its modal loop is running.
void whenShown(const QSharedPointer<AbsDialogWidget> &content, std::function<void(BaseDialog *)> step)
{
    // The id is captured instead of the pointer, so the queued call does not prolong the content's
    // life.
    const QString id = content->GetDialogID();
    QTimer::singleShot(0, qApp, [id, step] {
        BaseDialog *frame = DialogMgr::dialogFrame(id);
        // A failed check leaves this lambda, not the test function. It is the step that has to end
        // the modal loop.
        QVERIFY(frame);
        step(frame);
    });
}

} // namespace

class tst_DialogMgr : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup();

    void execButtons_data();
    void execButtons();
    void execClosedThroughWindowSystem();
    void execClosedByFrameCloseButton();
    void execByKeys_data();
    void execByKeys();
    void execWithoutContent();
    void execEndsWhenOwnerGoes();
    void rowHiddenOnlyWithoutBottomWidget();
    void buttonWidths();
    void bottomHeightZeroFrame();
    void showingVisibleContentReusesFrame();
    void modelessHideCallsCloseTwice();
    void modelessButtonReachesContent();
    void contentEnablesButtons();
    void textBoxes();
    void modelessDialogsClose_data();
    void modelessDialogsClose();
    void dialogKeepsNoProgramRunning();
    void frameStaysAboveItsWindow_data();
    void frameStaysAboveItsWindow();
};

void tst_DialogMgr::cleanup()
{
    // Frames hidden during a test are deleted later; let that happen between tests.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_DialogMgr::execButtons_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<int>("press");
    QTest::addColumn<int>("expected");

    // 0x700 is OK 0x200, Cancel 0x400 and 0x100, which adds no button to the row. The order of the
    // names is the order on screen, not that of the bits.
    QTest::newRow("OK of OK and Cancel") << 0x700 << QStringList() << QStringList{"Cancel", "OK"} << 0x200 << 0x200;
    QTest::newRow("Cancel of OK and Cancel") << 0x600 << QStringList() << QStringList{"Cancel", "OK"} << 0x400
                                             << 0x400;
    // 0x3100 is Yes 0x1000, No 0x2000 and 0x100.
    QTest::newRow("Yes of Yes and No") << 0x3100 << QStringList() << QStringList{"No", "Yes"} << 0x1000 << 0x1000;
    QTest::newRow("Retry of Cancel and Retry") << 0x8500 << QStringList() << QStringList{"Cancel", "Retry"}
                                               << 0x8000 << 0x8000;
    QTest::newRow("Apply alone") << 0x900 << QStringList() << QStringList{"Apply"} << 0x800 << 0x800;
    // Extra buttons are numbered by their place in the list, so 0 is a real answer here and must
    // not be read as a failure.
    QTest::newRow("extra button") << 0x100 << QStringList{"Hide"} << QStringList{"Hide"} << 0 << 0;
    QTest::newRow("extras right of OK") << 0x300 << QStringList{"One", "Two"} << QStringList{"OK", "One", "Two"}
                                        << 1 << 1;
}

void tst_DialogMgr::execButtons()
{
    QFETCH(int, mask);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, order);
    QFETCH(int, press);
    QFETCH(int, expected);

    QSharedPointer<AbsDialogWidget> content(new Content);
    // Tells whether the frame still exists after DialogExec() has returned, where a plain pointer
    // could dangle.
    QPointer<BaseDialog> seen;
    // Capturing by reference works because the step runs while DialogExec() below is still
    // waiting.
    whenShown(content, [&](BaseDialog *frame) {
        seen = frame;
        QVERIFY(frame->isModal());
        QVERIFY(frame->bottomWidget()->isVisible());
        QCOMPARE(rowButtons(frame), order);
        // 100 for the content, 32 that remain even without a button row and 58 for the row make
        // 190.
        QCOMPARE(frame->size(), QSize(400, 100 + 32 + 58));
        frame->button(press)->click();
    });
    QCOMPARE(DialogMgr::DialogExec(content, mask, texts), expected);
    QVERIFY(seen);
    QVERIFY(!seen->isVisible());
    QVERIFY(!DialogMgr::dialogFrame(content->GetDialogID()));
    // At return the frame is hidden and no longer found by id, but the object itself goes only
    // once events run.
    QTRY_VERIFY(seen.isNull());
    // The content outlives its frame and can be shown again.
    QVERIFY(!content->parent());
}

void tst_DialogMgr::execClosedThroughWindowSystem()
{
    QSharedPointer<Content> content(new Content);
    whenShown(content, [](BaseDialog *frame) { frame->close(); });
    // Closing the window itself answers -1, which sets it apart from the frame's close button with
    // its 0x100.
    QCOMPARE(DialogMgr::DialogExec(content, 0x100), -1);
    QVERIFY(content->closeCalls >= 1);
}

void tst_DialogMgr::execClosedByFrameCloseButton()
{
    QSharedPointer<Content> content(new Content);
    whenShown(content, [](BaseDialog *frame) { frame->findChild<QToolButton *>(QStringLiteral("DlgCloseBtn"))->click(); });
    // 0x100 is also what Escape gives, so a caller sees both as the same answer.
    QCOMPARE(DialogMgr::DialogExec(content, 0x700), 0x100);
}

void tst_DialogMgr::execByKeys_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");
    QTest::newRow("Return: OK of OK and Cancel") << 0x700 << QString() << int(Qt::Key_Return) << 0x200;
    QTest::newRow("Enter: Yes of Yes and No") << 0x3100 << QString() << int(Qt::Key_Enter) << 0x1000;
    QTest::newRow("Escape: closed") << 0x700 << QString() << int(Qt::Key_Escape) << 0x100;
    // No answers 0x2000 although Yes is the filled button: focus goes first.
    QTest::newRow("Return on the focused No") << 0x3100 << "No" << int(Qt::Key_Return) << 0x2000;
    QTest::newRow("Enter on the focused Cancel") << 0x700 << "Cancel" << int(Qt::Key_Enter) << 0x400;
    QTest::newRow("Return on the focused Yes") << 0x3100 << "Yes" << int(Qt::Key_Return) << 0x1000;
    QTest::newRow("Return on the focused close button") << 0x3100 << "DlgCloseBtn" << int(Qt::Key_Return) << 0x100;
    QTest::newRow("Escape on the focused No") << 0x3100 << "No" << int(Qt::Key_Escape) << 0x100;
}

// As in any desktop dialog: Return takes the focused button, else the filled one; Escape closes.
void tst_DialogMgr::execByKeys()
{
    QFETCH(int, mask);
    QFETCH(QString, focused);
    QFETCH(int, key);
    QFETCH(int, expected);
    QSharedPointer<Content> content(new Content);
    whenShown(content, [key, focused](BaseDialog *frame) {
        // A window that is not active gets no focus widget, so the focus check below would fail
        // without this wait.
        QVERIFY(QTest::qWaitForWindowActive(frame));
        QWidget *target = frame;
        if (!focused.isEmpty()) {
            auto *button = frame->findChild<QAbstractButton *>(focused);
            QVERIFY(button);
            button->setFocus(Qt::TabFocusReason);
            QCOMPARE(QApplication::focusWidget(), button);
            target = button;
        }
        // The key goes to the focused button itself, as a real key press would, and reaches the
        // frame only if the button leaves it.
        QTest::keyClick(target, Qt::Key(key));
    });
    // A key that does nothing ends the dialog here, as no button would.
    const QString id = content->GetDialogID();
    // No row expects 0x7777, so a key without effect fails the comparison instead of hanging the
    // run. If the dialog ended in time, the id has no frame any more and the late call changes
    // nothing.
    QTimer::singleShot(5000, qApp, [id] { DialogMgr::DialogHide(id, 0x7777); });
    QCOMPARE(DialogMgr::DialogExec(content, mask), expected);
}

void tst_DialogMgr::execWithoutContent()
{
    // Has to come before the call. It also fails the test if the warning does not appear.
    QTest::ignoreMessage(QtWarningMsg, "DialogExec Error, pWidget is NULL!");
    // -2 means there was no content at all, unlike -1 for a dialog that was closed.
    QCOMPARE(DialogMgr::DialogExec(QSharedPointer<AbsDialogWidget>(), 0x700), -2);
    QTest::ignoreMessage(QtWarningMsg, "DialogShow Error, pWidget is NULL!");
    DialogMgr::DialogShow(QSharedPointer<AbsDialogWidget>(), 0x700);
}

void tst_DialogMgr::execEndsWhenOwnerGoes()
{
    // A dialog made by a tab that closes while the dialog waits answers "closed" and leaves no frame.
    auto *owner = new QWidget;
    QSharedPointer<Content> content(new Content(owner));
    QPointer<BaseDialog> seen;
    whenShown(content, [&](BaseDialog *frame) {
        seen = frame;
        // The owner goes while DialogExec() is still on the stack, so the loop has to notice it
        // and return.
        delete owner;
    });
    QCOMPARE(DialogMgr::DialogExec(content, 0x700), -1);
    // The content is still alive here. Had it been a child of the owner at that moment, the delete
    // would have destroyed it as well.
    QVERIFY(!content->isVisible());
    QTRY_VERIFY(seen.isNull());
}

void tst_DialogMgr::rowHiddenOnlyWithoutBottomWidget()
{
    QSharedPointer<Content> plain(new Content);
    // Mask -1 asks for a dialog without a button row, which is granted only if the content has no
    // bottom widget to put there.
    DialogMgr::DialogShow(plain, -1);
    BaseDialog *frame = DialogMgr::dialogFrame(plain->GetDialogID());
    QVERIFY(frame);
    QVERIFY(!frame->bottomWidget()->isVisible());
    QCOMPARE(frame->GetBottomHeight(), 0);
    // Sized before the row was hidden: the row's room stays.
    QCOMPARE(frame->height(), 100 + 32 + 58);
    DialogMgr::DialogHide(plain);

    QSharedPointer<Content> withBottom(new Content(nullptr, true));
    DialogMgr::DialogShow(withBottom, -1);
    frame = DialogMgr::dialogFrame(withBottom->GetDialogID());
    QVERIFY(frame->bottomWidget()->isVisible());
    // With a bottom widget the row stays, and as -1 has every bit set, all seven standard buttons
    // show.
    QCOMPARE(rowButtons(frame),
             (QStringList{"Cancel", "No", "Retry", "Rename", "Apply", "Yes", "OK"}));
    // While shown, the bottom widget is a child of the row and no longer of the content.
    QCOMPARE(withBottom->DefBottomWidget()->parentWidget(), frame->bottomWidget());
    DialogMgr::DialogHide(withBottom);
    // The bottom widget goes back with its content instead of dying with the frame.
    QVERIFY(withBottom->DefBottomWidget());
    QCOMPARE(withBottom->DefBottomWidget()->parentWidget(), static_cast<QWidget *>(nullptr));
}

void tst_DialogMgr::buttonWidths()
{
    BaseDialog frame;
    const QFontMetrics metrics(frame.font());
    for (const QString &text : {QStringLiteral("OK"), QStringLiteral("A much longer caption for a button")}) {
        QPushButton *button = frame.AddButton(text, 7);
        // A caption narrower than 56 pixels counts as 56, so the narrowest button is 56 + 32 = 88.
        // The long caption makes the button grow with its text.
        QCOMPARE(button->width(), qMax(metrics.boundingRect(text).width(), 56) + 32);
        QCOMPARE(button->height(), 32);
    }
    QCOMPARE(frame.button(DialogDef::DIALOG_BTN_OK)->width(), 88);
}

void tst_DialogMgr::bottomHeightZeroFrame()
{
    // A larger interface font than the designed one, as a desktop's own may be.
    const QFont appFont = QApplication::font();
    QFont wide = appFont;
    wide.setPixelSize(16);
    QApplication::setFont(wide);
    // Runs on each way out, also after a failed check, so the following tests get the old font
    // back.
    const auto restoreFont = qScopeGuard([appFont] { QApplication::setFont(appFont); });
    // Made after the font change, so its labels are built with the larger font.
    QSharedPointer<AboutWidget> about(new AboutWidget);
    QCOMPARE(about->versionLabel()->text(), QStringLiteral("1.1.0"));
    // The flag adds the build number as a fourth part, which the label leaves out.
    QCOMPARE(AboutWidget::versionText(true), QStringLiteral("1.1.0.237"));
    whenShown(about, [](BaseDialog *frame) {
        // Without the row only the 32 is added to the content's 272. The room for hidden buttons
        // is not kept, unlike with mask -1.
        QCOMPARE(frame->size(), QSize(480, 272 + 32));
        QVERIFY(!frame->bottomWidget()->isVisible());
        QCOMPARE(frame->titleLabel()->text(), QStringLiteral("About"));
        // The captions of their set widths keep their whole text in the interface font.
        for (const char *name : {"labelVersion", "labelVersionValue", "labelReleasedDate", "labelReleasedDateValue"}) {
            auto *label = frame->findChild<QLabel *>(QLatin1String(name));
            QVERIFY2(label, name);
            // A label of fixed width cuts off text that is too wide, so the text's advance must
            // fit inside the margins.
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(), name);
        }
        frame->close();
    });
    QCOMPARE(DialogMgr::DialogExec(about, 0x100), -1);
    // Shown again later in a new frame.
    whenShown(about, [](BaseDialog *frame) { frame->close(); });
    // The same shared content serves twice, so ending a dialog must leave it ready for another
    // frame.
    QCOMPARE(DialogMgr::DialogExec(about, 0x100), -1);
}

void tst_DialogMgr::showingVisibleContentReusesFrame()
{
    QSharedPointer<Content> content(new Content);
    DialogMgr::DialogShow(content, 0x700);
    BaseDialog *first = DialogMgr::dialogFrame(content->GetDialogID());
    QVERIFY(first && content->isVisible());
    DialogMgr::DialogShow(content, 0x700);
    QCOMPARE(DialogMgr::dialogFrame(content->GetDialogID()), first);
    int frames = 0;
    // The lookup by id gives one frame at most, so a second one would go unnoticed there. Counting
    // visible top-level frames finds it.
    for (QWidget *w : QApplication::topLevelWidgets())
        frames += qobject_cast<BaseDialog *>(w) && w->isVisible() ? 1 : 0;
    QCOMPARE(frames, 1);
    DialogMgr::DialogHide(content);
}

void tst_DialogMgr::modelessHideCallsCloseTwice()
{
    QSharedPointer<Content> content(new Content);
    DialogMgr::DialogShow(content, 0x700);
    QPointer<BaseDialog> frame = DialogMgr::dialogFrame(content->GetDialogID());
    // DialogHide() hands back the id it was given, also further down, where there is no frame
    // left.
    QCOMPARE(DialogMgr::DialogHide(content->GetDialogID(), DialogDef::DIALOG_BTN_CANCEL), 0x400);
    // One hide reaches DialogCloseClicked() twice, so an override must bear being called again for
    // the same close.
    QCOMPARE(content->closeCalls, 2);
    QVERIFY(!content->isVisible());
    QTRY_VERIFY(frame.isNull());
    // An id without a frame changes nothing.
    QCOMPARE(DialogMgr::DialogHide(content->GetDialogID(), 0x200), 0x200);
    QCOMPARE(content->closeCalls, 2);
}

void tst_DialogMgr::modelessButtonReachesContent()
{
    QSharedPointer<Content> content(new Content);
    QList<int> reported;
    connect(content.data(), &AbsDialogWidget::SigButtonClicked, this, [&](int id) { reported.append(id); });
    DialogMgr::DialogShow(content, 0x700);
    BaseDialog *frame = DialogMgr::dialogFrame(content->GetDialogID());
    frame->button(0x200)->click();
    // A content can report a button of its own through SigDialogBtn, and listeners get it by the
    // same signal as a click in the row.
    Q_EMIT content->SigDialogBtn(0x400);
    QCOMPARE(reported, (QList<int>{0x200, 0x400}));
    // In a modeless dialog a button only reports. Hiding is up to whoever listens.
    QVERIFY(frame->isVisible());
    DialogMgr::DialogHide(content);
}

void tst_DialogMgr::contentEnablesButtons()
{
    QSharedPointer<Content> content(new Content);
    DialogMgr::DialogShow(content, 0x700);
    BaseDialog *frame = DialogMgr::dialogFrame(content->GetDialogID());
    // The content does not know its frame, so it changes the row's buttons through this signal and
    // their ids.
    Q_EMIT content->SigButtonEnable(0x200, false);
    QVERIFY(!frame->button(0x200)->isEnabled());
    Q_EMIT content->SigButtonEnable(0x1000, false); // no such button: nothing happens
    Q_EMIT content->SigButtonEnable(0x200, true);
    QVERIFY(frame->button(0x200)->isEnabled());
    DialogMgr::DialogHide(content);
}

void tst_DialogMgr::modelessDialogsClose_data()
{
    QTest::addColumn<bool>("oneKeepsOpen");
    QTest::newRow("all close") << false;
    QTest::newRow("one stays") << true;
}

// Each modeless dialog is closed as by its close button, so that its content decides; a modal one is left to its
// loop.
void tst_DialogMgr::modelessDialogsClose()
{
    QFETCH(bool, oneKeepsOpen);
    QSharedPointer<Content> plain(new Content);
    QSharedPointer<Content> busy(new Content);
    // Only this dialog may refuse. The other one must close in both rows, whatever its neighbour
    // answers.
    busy->keepOpen = oneKeepsOpen;
    DialogMgr::DialogShow(plain, 0x700);
    DialogMgr::DialogShow(busy, 0x700);
    QSharedPointer<Content> modal(new Content);
    bool answered = false;
    whenShown(modal, [&](BaseDialog *) {
        // The call returns true if every modeless dialog closed. With one staying it returns
        // false, and false != true sets answered, just as true != false does when all close.
        answered = DialogMgr::closeModelessDialogs() != oneKeepsOpen;
        QVERIFY(modal->isVisible());
        // The modal dialog was left alone, so the step has to end its loop itself.
        DialogMgr::DialogHide(modal->GetDialogID(), DialogDef::DIALOG_BTN_OK);
    });
    QCOMPARE(DialogMgr::DialogExec(modal, 0x700), int(DialogDef::DIALOG_BTN_OK));
    QVERIFY(answered);
    QVERIFY(!plain->isVisible());
    QCOMPARE(busy->isVisible(), oneKeepsOpen);
    // The dialog that stays was asked as well, not passed over.
    QVERIFY(busy->closeCalls > 0);
    // Reset first, so that Content passes the close on to its base class.
    busy->keepOpen = false;
    DialogMgr::DialogHide(busy);
}

// Once the last window closes the program ends, also while a modeless dialog shows; the dialog goes with it.
void tst_DialogMgr::dialogKeepsNoProgramRunning()
{
    QWidget window;
    window.resize(300, 200);
    window.show();
    QSharedPointer<Content> content(new Content);
    DialogMgr::DialogShow(content, 0x700);
    // Queued, as the end of the last window can stop only an event loop that already runs.
    QTimer::singleShot(0, &window, &QWidget::close);
    // If the modeless dialog did keep the program alive, exec() would return 1 after five seconds
    // instead of hanging.
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!content->isVisible());
}

void tst_DialogMgr::frameStaysAboveItsWindow_data()
{
    QTest::addColumn<bool>("owned");
    QTest::addColumn<bool>("modal");
    QTest::addColumn<bool>("ownedLater"); // made without an owner, given one before it is shown; another window active
    QTest::newRow("owned, modeless") << true << false << false;
    QTest::newRow("owned, modal") << true << true << false;
    // Without an owner, the window that is active when the dialog shows takes that part.
    QTest::newRow("box of the active window") << false << false << false;
    QTest::newRow("owner given later, modal") << true << true << true;
}

// A dialog is a transient of the window it belongs to, so that raising that window does not hide it.
void tst_DialogMgr::frameStaysAboveItsWindow()
{
    QFETCH(bool, owned);
    QFETCH(bool, modal);
    QFETCH(bool, ownedLater);
    QWidget window;
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The owner is a child inside the window, so the frame has to find the top-level window above
    // it.
    auto *tab = new QWidget(&window);
    QSharedPointer<Content> content(new Content(owned && !ownedLater ? tab : nullptr));
    QWidget other;
    // Another window is active by the time the dialog shows, so a frame that simply took the
    // active window would get the wrong parent.
    if (ownedLater) {
        content->setOwnerWidget(tab);
        other.resize(300, 200);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
    }
    // The three starting values differ from what is expected below, so the test fails if look()
    // never runs.
    QWindow *transientParent = nullptr;
    Qt::WindowType type = Qt::Widget;
    Qt::WindowModality modality = Qt::WindowModal;
    // Reads the values while the frame is up, because it is gone when they are compared. The hide
    // at the end also stops the loop in the modal case.
    const auto look = [&](BaseDialog *frame) {
        transientParent = frame->windowHandle() ? frame->windowHandle()->transientParent() : nullptr;
        type = frame->windowType();
        modality = frame->windowModality();
        DialogMgr::DialogHide(content->GetDialogID(), DialogDef::DIALOG_BTN_OK);
    };
    if (modal) {
        whenShown(content, look);
        DialogMgr::DialogExec(content, 0x700);
    } else {
        DialogMgr::DialogShow(content, 0x700);
        // DialogShow() returns at once, so the same look can be called directly.
        look(DialogMgr::dialogFrame(content->GetDialogID()));
    }
    // A dialog-type window: only those are kept above the window they belong to.
    QCOMPARE(type, Qt::Dialog);
    QCOMPARE(modality, modal ? Qt::ApplicationModal : Qt::NonModal);
    QVERIFY(transientParent);
    QCOMPARE(transientParent, window.windowHandle());
}

void tst_DialogMgr::textBoxes()
{
    QSharedPointer<TextDialogWidget> box =
        DialogMgr::CreateTextDlg(QStringLiteral("Title"), QStringLiteral("One line"), QString(),
                                 TextDialogWidget::TXT_DLG_WARN);
    // The parts add up to 112, the content height that the frame check further down builds on.
    QCOMPARE(box->height(), 36 + 24 + 52);
    // The empty third text hides the tip label.
    QVERIFY(box->tipLabel()->isHidden());
    QVERIFY(!box->iconLabel()->pixmap().isNull());

    // A modal question answers the pressed id; the text label shows markup as typed.
    QTimer::singleShot(0, qApp, [] {
        // QuestionExec() makes its content itself, so there is no id to look the frame up by. The
        // search goes through the top-level windows instead.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *frame = qobject_cast<BaseDialog *>(w);
            if (frame && frame->isVisible()) {
                // 112 for the text box, plus the same 32 and 58 as for other contents, makes 202.
                QCOMPARE(frame->size(), QSize(480, 112 + 32 + 58));
                QCOMPARE(rowButtons(frame), (QStringList{"No", "Yes"}));
                auto *text = frame->findChild<QLabel *>(QStringLiteral("DlgTextLab"));
                QCOMPARE(text->textFormat(), Qt::PlainText);
                frame->button(0x1000)->click();
            }
        }
    });
    QCOMPARE(DialogMgr::QuestionExec(QStringLiteral("Q"), QStringLiteral("<b>file.pdf</b>?"),
                                     TextDialogWidget::TXT_DLG_WARN, 0x3100),
             0x1000);

    // A modeless box hides itself on any button.
    DialogMgr::InforShow(QStringLiteral("Info"), QStringLiteral("Done"), TextDialogWidget::TXT_DLG_CHECKED, 0x300);
    BaseDialog *shown = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // The question's frame may still be waiting for its deletion, and the visibility check
        // skips it.
        if (auto *frame = qobject_cast<BaseDialog *>(w); frame && frame->isVisible())
            shown = frame;
    }
    QVERIFY(shown);
    QPointer<BaseDialog> guard(shown);
    // No listener is connected here, so the box has to hide itself, and its frame must then go
    // without help.
    shown->button(0x200)->click();
    QTRY_VERIFY(guard.isNull());
}

VYX_TEST_MAIN(tst_DialogMgr)
#include "tst_dialogmgr.moc"
