/*
 * Drives annotation changes on an encrypted document and counts the password prompts they raise.
 * gate runs six ways of changing an annotation, each cancelled and granted: a branch prepares the
 * scene and fills two closures, act for the step that must ask and changed for its visible effect,
 * and a shared tail runs them under a PromptDriver and checks the prompts, the effect and the undo
 * stack. existing supplies annotations without raising a prompt. The last test closes a read-only
 * note around a hover while another thread holds the engine lock.
 */
#include "annotation/annotnotewidget.h"
#include "annotation/annotundocommands.h"
#include "annotation/modemanagers.h"
#include "annotation/stickeritem.h"
#include "annotation/textboxitem.h"
#include "annotsession.h"
#include "support/promptdriver.h"
#include "support/testenv.h"

#include "document/pdfbase.h"
#include "fixtures/pdffixtures.h"
#include "support/testmain.h"
#include "widgets/checkpermissionwidget.h"

#include <QEnterEvent>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <thread>
#include <type_traits>

using annottest::Session;
using testsupport::PromptDriver;

namespace {

// Sends the event straight to the item, past the view and its search for the item under the
// pointer. The item must already be in a scene, and at is in the item's own coordinates.
void mouse(QGraphicsItem *item, QEvent::Type type, QPointF at)
{
    QGraphicsSceneMouseEvent event(type);
    event.setPos(at);
    event.setScenePos(item->mapToScene(at));
    event.setButton(Qt::LeftButton);
    // As in Qt's own events, a release names the left button as the cause but no longer lists it
    // among those held.
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton));
    event.setButtonDownPos(Qt::LeftButton, at);
    event.setButtonDownScenePos(Qt::LeftButton, item->mapToScene(at));
    event.setLastScenePos(item->mapToScene(at));
    item->scene()->sendEvent(item, &event);
}

} // namespace

// A document whose permissions refuse annotating: every way of changing its annotations asks the comment gate, which
// prompts for the owner password. Cancelled, nothing changes and nothing is pushed; with the password the change
// goes through.
class tst_AnnotPermissions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(testenv::startEngine());
        Singleton<PDFBase>::instance();
        installModeManagers();
        annottest::installProgramItems();
        QVERIFY(m_dir.isValid());
        PdfFixtures::Security noComment;
        noComment.ownerPassword = QStringLiteral("owner");
        // -4 has every bit set but the lowest two, which the PDF format reserves. Clearing 32, the
        // bit for annotating, gives -36.
        noComment.permissions = -4 & ~32; // everything but annotating
        m_pdf = PdfFixtures::writeEncrypted(m_dir.path(), "nocomment.pdf", PdfFixtures::knownTextPages(1), noComment);
        QImage image(40, 40, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        m_png = m_dir.filePath(QStringLiteral("sticker.png"));
        QVERIFY(!m_pdf.isEmpty() && image.save(m_png));
    }
    void cleanupTestCase()
    {
        // The reverse of the set-up: PDFBase is quit and destroyed while the engine is still
        // running.
        QVERIFY(Singleton<PDFBase>::instance()->quit());
        Singleton<PDFBase>::destroy();
        QVERIFY(testenv::stopEngine());
    }

    void gate_data();
    void gate();
    void noteClosedWhileHovered();

private:
    // An annotation put on page 0 past the gate, as one that was in the file.
    template <typename Record> QSharedPointer<Record> existing(Session &s, int type, QRectF rect);

    QTemporaryDir m_dir;
    QString m_pdf;
    QString m_png;
};

// Building the command is enough to create the annotation; it is deleted at once and never goes on
// the undo stack, so the stack's count is not touched. The record comes back even if nothing was
// created, so callers check its handle.
template <typename Record> QSharedPointer<Record> tst_AnnotPermissions::existing(Session &s, int type, QRectF rect)
{
    auto record = QSharedPointer<Record>::create();
    record->type = vyx::AnnotationType(type);
    record->rect = rect;
    record->color = QColor(255, 0, 0);
    record->contents = QStringLiteral("note");
    record->popup = QSharedPointer<vyx::AnnotPopup>::create();
    record->pageIndex = 0;
    {
        QMutexLocker locker(&annottest::engineLock());
        record->page = s.controller->getPageHandle(0);
    }
    // Shrinks the outer rectangle by 6 on each side: (66, 56, 112, 26) gives the character box
    // (72, 62, 100, 14). With a plain if, this line would have to compile for every Record type,
    // including those without charRects.
    if constexpr (std::is_same_v<Record, vyx::AnnotChars>)
        record->charRects = {rect.adjusted(6, 6, -6, -6)};
    if constexpr (std::is_same_v<Record, vyx::AnnotSticker>)
        record->imagePath = m_png;
    // The command itself asks nothing: the gates are in front of it.
    delete new AnnotCreateCommand(record, s.page(0), nullptr, false, true, false);
    return record;
}

void tst_AnnotPermissions::gate_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("granted");
    const QStringList ways = {QStringLiteral("create"), QStringLiteral("annotation mode"), QStringLiteral("delete"),
                              QStringLiteral("sticker press"), QStringLiteral("text box edit"),
                              QStringLiteral("note window")};
    for (const QString &way : ways) {
        QTest::newRow(qPrintable(way + QStringLiteral(", cancelled"))) << way << false;
        QTest::newRow(qPrintable(way + QStringLiteral(", owner password"))) << way << true;
    }
}

void tst_AnnotPermissions::gate()
{
    QFETCH(QString, way);
    QFETCH(bool, granted);
    Session s;
    QVERIFY(s.open(m_pdf));
    // The premise of all rows: without a password, commenting is refused. Otherwise there would be
    // no prompt to count.
    QVERIFY(!s.controller->checkPermission(PermissionKind::Comment, QString()));
    // setMode switches without asking; setModeByPermission, used by the annotation mode row, is
    // the one that asks.
    s.controller->setMode(PDFModeAnnot, ModeNoTool);
    // Counted before a branch adds its annotation. In the delete rows the count goes to one more
    // and has to come back to this number.
    const int annotsBefore = s.annotCount(0);

    // Set up past the gate, then the one step that must ask.
    std::function<void()> act;
    // Must be false before act and equal to granted after it.
    std::function<bool()> changed;
    if (way == QLatin1String("create")) {
        auto chars = QSharedPointer<vyx::AnnotChars>::create();
        chars->charRects = {QRectF(72, 62, 100, 14)};
        chars->rect = QRectF(66, 56, 112, 26);
        act = [&s, chars] { s.annot->saveAnnot(chars); };
        changed = [&s, chars, annotsBefore] { return chars->handle && s.annotCount(0) > annotsBefore; };
    } else if (way == QLatin1String("annotation mode")) {
        // Back to the read mode first, or the switch to the annotation mode would show no change.
        s.controller->setMode(PDFModeRead, ModeNoTool);
        act = [&s] { s.controller->setModeByPermission(PDFModeAnnot, vyx::AnnotHighlight); };
        changed = [&s] { return s.controller->currentMode() == PDFModeAnnot; };
    } else if (way == QLatin1String("delete")) {
        auto chars = existing<vyx::AnnotChars>(s, vyx::AnnotHighlight, QRectF(66, 56, 112, 26));
        QVERIFY(chars->handle);
        act = [&s, chars] { s.annot->delAnnot(chars); };
        changed = [&s, annotsBefore] { return s.annotCount(0) == annotsBefore; };
    } else if (way == QLatin1String("sticker press")) {
        auto sticker = existing<vyx::AnnotSticker>(s, vyx::AnnotStickerType, QRectF(100, 200, 64, 64));
        QVERIFY(sticker->handle);
        s.page(0)->createPageAnnotItem(sticker, {});
        auto *item = dynamic_cast<StickerItem *>(s.page(0)->outerFrameHash()->value(sticker->handle).data());
        QVERIFY(item);
        // Asked once at the press; refused, the sticker does not follow the pointer.
        act = [item] { mouse(item, QEvent::GraphicsSceneMousePress, item->boundingRect().center()); };
        changed = [item] { return bool(item->flags() & QGraphicsItem::ItemIsMovable); };
    } else if (way == QLatin1String("text box edit")) {
        auto box = existing<vyx::AnnotTextBoxData>(s, vyx::AnnotTextbox, QRectF(100, 300, 220, 36));
        QVERIFY(box->handle);
        s.page(0)->createPageAnnotItem(box, {});
        auto *item = dynamic_cast<TextBoxItem *>(s.page(0)->outerFrameHash()->value(box->handle).data());
        QVERIFY(item);
        act = [item] {
            QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMouseDoubleClick);
            event.setPos(item->boundingRect().center());
            event.setButton(Qt::LeftButton);
            item->scene()->sendEvent(item, &event);
        };
        changed = [item] { return item->isEditMode(); };
    } else {
        // The note window rows. A name added to ways without a branch of its own would land here
        // too.
        auto chars = existing<vyx::AnnotChars>(s, vyx::AnnotHighlight, QRectF(66, 56, 112, 26));
        QVERIFY(chars->handle);
        s.page(0)->createPageAnnotNote(chars);
        auto *note = qobject_cast<AnnotNoteWidget *>(s.page(0)->annotNoteHash().value(chars->handle));
        QVERIFY(note);
        // Opening it asked nothing and left it read-only.
        QVERIFY(!note->textEdit()->isEnabled());
        // Two steps that both concern the gate, a press and then the pointer entering. The single
        // prompt expected below means that the second does not ask again, even after a refusal.
        act = [note] {
            QTest::mousePress(note, Qt::LeftButton, Qt::NoModifier, QPoint(5, 40));
            QEnterEvent enter(QPointF(5, 40), QPointF(5, 40), QPointF(5, 40));
            QApplication::sendEvent(note, &enter);
        };
        changed = [note] { return note->textEdit()->isEnabled(); };
    }
    // Taken after the set-up, so only what act pushes is counted.
    const int pushed = s.stack()->count();
    // The other ways only switch a mode or make something editable, so even when granted they
    // leave the stack as it was.
    const bool pushes = way == QLatin1String("create") || way == QLatin1String("delete");
    QVERIFY(!changed());

    // In place before act, because the prompt has to be answered while act is still running. One
    // step enters the password and accepts; an empty list stands for the cancelled prompt.
    PromptDriver<CheckPermissionWidget> driver(
        granted ? QList<PromptDriver<CheckPermissionWidget>::Step>{{QStringLiteral("owner"), DialogDef::DIALOG_BTN_OK}}
                : QList<PromptDriver<CheckPermissionWidget>::Step>{});
    act();
    QCOMPARE(driver.prompts, 1);
    QCOMPARE(changed(), granted);
    QCOMPARE(s.stack()->count(), pushed + (granted && pushes ? 1 : 0));
    // The password's effect lasts: the check without a password now passes. After a cancel it
    // still fails.
    QCOMPARE(s.controller->checkPermission(PermissionKind::Comment, QString()), granted);
}

// The pointer enters the read-only note and at once clicks its close button, while the engine is busy with other
// work: the hover answers from what is known, so the window is still whole when the click closes it.
void tst_AnnotPermissions::noteClosedWhileHovered()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    auto chars = existing<vyx::AnnotChars>(s, vyx::AnnotHighlight, QRectF(66, 56, 112, 26));
    QVERIFY(chars->handle);
    s.page(0)->createPageAnnotNote(chars);
    QPointer<AnnotNoteWidget> note = qobject_cast<AnnotNoteWidget *>(s.page(0)->annotNoteHash().value(chars->handle));
    QVERIFY(note);
    auto *close = note->findChild<QToolButton *>(QStringLiteral("AnnotNoteClose"));
    QVERIFY(close);

    // Makes sure that the other thread already holds the engine lock when the hover is sent;
    // without it the hover could come first and meet an idle engine.
    QSemaphore held;
    std::thread busy([&held] {
        QMutexLocker locker(&annottest::engineLock());
        held.release();
        QThread::msleep(300);
    });
    held.acquire();
    // Only queued here: the click runs when events are next processed. A hover that processed
    // events while waiting for the engine would let it close the window in the middle of its own
    // handler.
    QTimer::singleShot(0, close, &QToolButton::click);
    QEnterEvent enter(QPointF(5, 40), QPointF(5, 40), QPointF(5, 40));
    QApplication::sendEvent(note, &enter);
    // Joined before the checks, because a failing QVERIFY returns from the function, and
    // destroying a std::thread that was not joined ends the program.
    busy.join();
    QVERIFY(note);
    QCOMPARE(note->cursor().shape(), Qt::ForbiddenCursor);
    QVERIFY(!note->textEdit()->isEnabled());
    // Now events are processed, the queued click arrives and the note goes away.
    QTRY_VERIFY(!note);
    QVERIFY(!s.page(0)->annotNoteHash().contains(chars->handle));
}

VYX_TEST_MAIN(tst_AnnotPermissions)
#include "tst_annotpermissions.moc"
