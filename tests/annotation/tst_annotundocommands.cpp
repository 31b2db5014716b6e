/*
 * Runs the undoable annotation commands on real documents in the PDF engine and checks them
 * applied, undone and redone. A test opens a Session, edits a record, hands it to the mode manager
 * and then asks the engine, not the record, what has changed. The undo stack, the page's bubble
 * items and the commentAdd and commentDelete signals are checked along the way. Engine objects are
 * used only while the engine lock is held, and the lock is released before a command runs, because
 * the signal handlers here try to take it on the same thread.
 */
#include "annotation/annotundocommands.h"
#include "annotation/modemanagers.h"
#include "annotsession.h"
#include "support/testenv.h"

#include "app/pdfcommon.h"
#include "document/bus/signalcenter.h"
#include "document/docresult.h"
#include "document/pdfbase.h"
#include "document/pdfdocument.h"
#include "fixtures/pdffixtures.h"
#include "support/testmain.h"

#include <pdfengine/iparagraph.h>
#include <pdfengine/vyxengine.h>

#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using annottest::Bubble;
using annottest::Session;

namespace {

// The operation of a row: commands() uses it to choose what to change, read() to choose what to
// look at. Create, delete and paste return early from commands(), so read() has no case for them.
enum Op { OpCreate, OpColor, OpFill, OpOpacity, OpWidth, OpWord, OpGroup, OpDelete, OpResize, OpPopup, OpPaste };

// A date no command writes, set before each change so that undo can be seen to bring it back.
const QByteArray kOldDate = "D:20200102030405+01'00'";

// The engine packs a colour with red in the lowest byte: 0x00FFFF gives red 255, green 255, blue
// 0, which is yellow.
QColor colorOf(unsigned int bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// Converts code by code, so one above U+FFFF becomes a surrogate pair in the result.
QString fromUcs4(const QList<uint> &codes)
{
    QString text;
    for (uint code : codes)
        text += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
    return text;
}

} // namespace

// A render or task thread may hold the engine lock for a moment; only this thread holding it makes the wait
// run out.
constexpr int kOtherThreadsLockMs = 10000;

class tst_AnnotUndoCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The engine has to run before the fixtures and sessions that follow; a failure here skips
        // all tests.
        QVERIFY(testenv::startEngine());
        installModeManagers();
        annottest::installTestItems();
        QVERIFY(m_dir.isValid());
        m_pdf = PdfFixtures::writePages(m_dir.path(), "text.pdf", PdfFixtures::knownTextPages(2));
        QImage image(40, 20, QImage::Format_ARGB32);
        image.fill(Qt::red);
        m_png = m_dir.filePath(QStringLiteral("sticker.png"));
        m_square = PdfFixtures::writeWithAnnotation(m_dir.path(), "square.pdf", PdfFixtures::knownTextPages(1),
                                                    "Square", QRectF(100, 500, 120, 80));
        QVERIFY(!m_pdf.isEmpty() && !m_square.isEmpty() && image.save(m_png));
    }
    // The tests keep their Sessions as local variables, so all documents are closed by the time
    // the engine stops.
    void cleanupTestCase() { QVERIFY(testenv::stopEngine()); }

    void commands_data();
    void commands();
    void failedCreateIsNotPushed();
    void repliesGoWithTheirNote_data();
    void repliesGoWithTheirNote();
    void freeTextContentsRedrawn();
    void freeTextContentsReachItsText_data();
    void freeTextContentsReachItsText();

private:
    QSharedPointer<vyx::AnnotData> makeRecord(int kind);
    QVariant read(Session &s, const QSharedPointer<vyx::AnnotData> &annot, int op, int mask);

    QTemporaryDir m_dir;
    // These files are written once and opened anew by each Session. Changes stay in the loaded
    // document, so rows do not see each other's work.
    QString m_pdf;
    QString m_png;
    QString m_square;
};

// Builds a record as a tool would hand it over, not yet in the document and without a handle. The
// values set here are the ones that the rows expect after undo, such as red, width 1, "note",
// "Ann" and "Subj".
QSharedPointer<vyx::AnnotData> tst_AnnotUndoCommands::makeRecord(int kind)
{
    QSharedPointer<vyx::AnnotData> annot;
    if (kind >= vyx::AnnotHighlight && kind <= vyx::AnnotTilde) {
        auto chars = QSharedPointer<vyx::AnnotChars>::create();
        chars->type = vyx::AnnotationType(kind);
        chars->charRects = {QRectF(72, 62, 100, 14)};
        // The text rectangle widened by 6 on each side: 72 - 6 = 66, 62 - 6 = 56, 100 + 12 = 112
        // and 14 + 12 = 26.
        chars->rect = QRectF(66, 56, 112, 26);
        chars->lineWidth = 1;
        annot = chars;
    } else if (kind == vyx::AnnotTextbox) {
        annot = QSharedPointer<vyx::AnnotTextBoxData>::create();
        annot->rect = QRectF(100, 200, 220, 36);
    } else {
        // A rectangle kind also ends up here, but commands() replaces that record with one made
        // from the annotation in the file.
        auto sticker = QSharedPointer<vyx::AnnotSticker>::create();
        sticker->imagePath = m_png;
        sticker->rect = QRectF(100, 300, 64, 64);
        annot = sticker;
    }
    annot->color = QColor(255, 0, 0);
    annot->contents = QStringLiteral("note");
    annot->author = QStringLiteral("Ann");
    annot->subject = QStringLiteral("Subj");
    annot->popup = QSharedPointer<vyx::AnnotPopup>::create();
    return annot;
}

// The engine's value of what the operation changes. Takes the engine lock.
QVariant tst_AnnotUndoCommands::read(Session &s, const QSharedPointer<vyx::AnnotData> &annot, int op, int mask)
{
    QMutexLocker locker(&annottest::engineLock());
    // Looked up again by handle at each call, so the value comes from whatever the document holds
    // now, also after undo and redo.
    IAnnotation *a = s.find(annot->pageIndex, annot->handle);
    // A text of its own, so that a missing annotation is not mistaken for the empty value that
    // stands for a missing colour.
    if (!a)
        return QStringLiteral("gone");
    unsigned int bgr = 0;
    switch (op) {
    case OpColor:
        // No colour gives an empty QVariant, which the rows write as none.
        return a->getColor(&bgr) ? colorOf(bgr) : QVariant();
    case OpFill:
        return a->getFillColor(&bgr) ? colorOf(bgr) : QVariant();
    case OpOpacity:
        // Thousandths as an integer compare exactly: 128 / 255 = 0.50196 becomes 502.
        return qRound(a->getOpacity() * 1000);
    case OpWidth:
        return a->getBorderWidth();
    case OpWord:
        return QStringList{QString::fromUtf8(a->getContents()), fromUcs4(a->getAuthor()), fromUcs4(a->getSubject())};
    case OpGroup:
        return QStringList{a->getColor(&bgr) ? colorOf(bgr).name() : QString(),
                           QString::number(qRound(a->getOpacity() * 1000)), fromUcs4(a->getAuthor())};
    case OpResize: {
        // The engine's rectangle is in PDF page space and is turned into the page item's
        // coordinates, the ones that records use. Rounding then removes the small errors of the
        // conversion.
        const QRectF r =
            PDFBase::transformRectToApp(annot->page, a->getRect(), s.page(annot->pageIndex)->boundingRect());
        return QRectF(qRound(r.x()), qRound(r.y()), qRound(r.width()), qRound(r.height()));
    }
    case OpPopup: {
        // The note window is an annotation of its own with its own rectangle, so it can move while
        // the body stays.
        IAnnotation *note = a->getPopup();
        if (!note)
            return QVariant();
        const QRectF r =
            PDFBase::transformRectToApp(annot->page, note->getRect(), s.page(annot->pageIndex)->boundingRect());
        return QRectF(qRound(r.x()), qRound(r.y()), qRound(r.width()), qRound(r.height()));
    }
    default:
        Q_UNUSED(mask);
        return {};
    }
}

// In each row, value is what gets written, mask holds the property bits, and applied and undone
// are what read() must return after the command and after its undo.
void tst_AnnotUndoCommands::commands_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("op");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("mask");
    QTest::addColumn<QVariant>("applied");
    QTest::addColumn<QVariant>("undone");

    // An empty value means that there is no such property, that the operation does not use the
    // column, or, for undone in the two move rows, that commands() fills it in itself.
    const QVariant none;
    QTest::newRow("create highlight, push, undo, redo")
        << int(vyx::AnnotHighlight) << int(OpCreate) << none << 0 << none << none;
    QTest::newRow("stroke colour") << int(vyx::AnnotHighlight) << int(OpColor) << QVariant(QColor(0, 0, 255)) << 0
                                   << QVariant(QColor(0, 0, 255)) << QVariant(QColor(255, 0, 0));
    // An opacity above 1 is taken on a scale up to 255, one such as 0.5 as a fraction.
    QTest::newRow("opacity 128 becomes 128/255") << int(vyx::AnnotHighlight) << int(OpOpacity) << QVariant(128.0) << 0
                                                 << QVariant(qRound(128.0 / 255 * 1000)) << QVariant(1000);
    QTest::newRow("opacity 0.5 stays") << int(vyx::AnnotStickerType) << int(OpOpacity) << QVariant(0.5) << 0
                                       << QVariant(500) << QVariant(1000);
    // The fraction is cut when written, so 2.7 reads back as 2. Undo returns to the 1 set by
    // makeRecord().
    QTest::newRow("width 2.7 writes 2") << int(vyx::AnnotUnderline) << int(OpWidth) << QVariant(2.7) << 0 << QVariant(2)
                                        << QVariant(1);
    // Rectangles are the kind with a fill: one is in the document already.
    QTest::newRow("fill alpha 0 removes the fill, undo restores it")
        << int(vyx::AnnotRectangle) << int(OpFill) << QVariant(QColor(Qt::transparent)) << 0 << none
        << QVariant(QColor(255, 255, 0));
    QTest::newRow("a fill given to none is removed again by undo")
        << int(vyx::AnnotRectangle) << int(OpFill) << QVariant(QColor(0, 128, 0)) << 0 << QVariant(QColor(0, 128, 0))
        << none;
    QTest::newRow("contents emptied drops the marker, undo brings it back")
        << int(vyx::AnnotHighlight) << int(OpWord) << QVariant(QString()) << 0x20
        << QVariant(QStringList{QString(), "Ann", "Subj"}) << QVariant(QStringList{"note", "Ann", "Subj"});
    // commands() edits only the contents when 0x20 is set, so the author in the record is still
    // "Ann" although its bit is given.
    QTest::newRow("mask 0x60 changes only the contents")
        << int(vyx::AnnotHighlight) << int(OpWord) << QVariant(QStringLiteral("new")) << 0x60
        << QVariant(QStringList{"new", "Ann", "Subj"}) << QVariant(QStringList{"note", "Ann", "Subj"});
    QTest::newRow("author") << int(vyx::AnnotTextbox) << int(OpWord) << QVariant(QStringLiteral("Bob")) << 0x40
                            << QVariant(QStringList{"note", "Bob", "Subj"})
                            << QVariant(QStringList{"note", "Ann", "Subj"});
    // The mask is 0x45, one bit for each of the three properties, and all of them have to share a
    // single undo step.
    QTest::newRow("group colour, opacity, author in that order")
        << int(vyx::AnnotHighlight) << int(OpGroup) << none << (0x01 | 0x04 | 0x40)
        << QVariant(QStringList{"#0000ff", "500", "Bob"}) << QVariant(QStringList{"#ff0000", "1000", "Ann"});
    QTest::newRow("delete, undo appends it again")
        << int(vyx::AnnotStickerType) << int(OpDelete) << none << 0 << none << none;
    QTest::newRow("sticker moved, marker follows")
        << int(vyx::AnnotStickerType) << int(OpResize) << QVariant(QRectF(300, 400, 80, 60)) << 0
        << QVariant(QRectF(300, 400, 80, 60)) << none;
    QTest::newRow("note window moved: only the pop-up rectangle")
        << int(vyx::AnnotHighlight) << int(OpPopup) << QVariant(QRectF(320, 100, 200, 150)) << 0
        << QVariant(QRectF(320, 100, 200, 150)) << none;
    QTest::newRow("sticker pasted after its source was deleted")
        << int(vyx::AnnotStickerType) << int(OpPaste) << none << 0 << none << none;
}

// Runs one row: puts an annotation in place, performs the operation through the mode manager, and
// checks engine, bubble, dates and signals after the command and its undo, and the engine's value
// again after redo. Create, paste and delete check how many annotations the page has and return
// before the common part.
void tst_AnnotUndoCommands::commands()
{
    QFETCH(int, kind);
    QFETCH(int, op);
    QFETCH(QVariant, value);
    QFETCH(int, mask);
    QFETCH(QVariant, applied);
    QFETCH(QVariant, undone);

    Session s;
    QVERIFY(s.open(kind == vyx::AnnotRectangle ? m_square : m_pdf));
    AnnotModeManager *mode = s.annot;
    // Whatever the commands announce, they announce it with the engine lock released.
    int announcedUnderLock = 0;
    QStringList announced;
    QSharedPointer<vyx::AnnotData> annot = makeRecord(kind);
    // commentAdd is sent for changes as well as for new comments. For a group, each signal also
    // records the engine's state at that moment, which shows the order of the steps.
    connect(s.controller->signalCenter().data(), &SignalCenter::commentAdd, this, [&](QSharedPointer<vyx::AnnotData>) {
        if (!annottest::engineLock().tryLock(kOtherThreadsLockMs)) {
            ++announcedUnderLock;
            return;
        }
        // Given back before read() is called, because read() takes the same lock itself.
        annottest::engineLock().unlock();
        if (op == OpGroup)
            announced << read(s, annot, OpGroup, 0).toStringList().join(QLatin1Char(' '));
    });
    connect(s.controller->signalCenter().data(), &SignalCenter::commentDelete, this,
            [&](QSharedPointer<vyx::AnnotData>) {
                if (!annottest::engineLock().tryLock(kOtherThreadsLockMs))
                    ++announcedUnderLock;
                else
                    annottest::engineLock().unlock();
            });

    // The count without the annotation under test. The engine counts a pop-up as an annotation
    // too, so one comment can add two.
    int before = s.annotCount(0);
    if (kind == vyx::AnnotRectangle) {
        QMutexLocker locker(&annottest::engineLock());
        IAnnotation *square = s.annotAt(0, 0);
        // The record is made before the fill is set below, so it never holds the yellow. Undo can
        // bring yellow back only if the command reads the old fill from the engine.
        annot = PDFBase::AnnotationConvertToApp(square->getHandle(), s.controller->getPageHandle(0),
                                                s.page(0)->boundingRect(), 0, {});
        // A yellow fill to remove, or none to add one to.
        if (undone.isValid())
            square->setFillColor(0x00FFFF);
        else
            square->removeFillColor();
        // The rectangle was already counted; without this the check below, that there are more
        // than before, would fail for it.
        --before;
    } else {
        // A tool's record is made when the tool is armed, which can be long before it is used.
        annot->createTime = annot->modifyTime = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6));
        mode->saveAnnot(annot);
    }
    const QDateTime savedAt = QDateTime::currentDateTime();
    QVERIFY(annot->handle);
    // The push itself makes no second annotation.
    QVERIFY(s.annotCount(0) > before);
    const int created = s.annotCount(0);
    // Saving pushes one command. The rectangle came with the file, so nothing has been pushed for
    // it.
    QCOMPARE(s.stack()->count(), kind == vyx::AnnotRectangle ? 0 : 1);
    PageItem *page = s.page(0);

    if (op == OpCreate) {
        s.stack()->undo();
        // Undo has to take the pop-up away together with the body, or the count would stay too
        // high.
        QCOMPARE(s.annotCount(0), before);
        s.stack()->redo();
        QCOMPARE(s.annotCount(0), created);
        QMutexLocker locker(&annottest::engineLock());
        // Found by the record's handle, so redo has to leave the record pointing at the annotation
        // that is now in the document.
        IAnnotation *a = s.find(0, annot->handle);
        QVERIFY(a);
        // Dated when it was made.
        for (int which : {VYX_DATE_CREATION, VYX_DATE_MODIFICATION})
            QVERIFY(qAbs(PdfCommon::DateTimePdfToApp(a->getDate(which)).secsTo(savedAt)) <= 1);
        // The record was dated 2001 above, so a time close to now shows that saving replaced it.
        QVERIFY(qAbs(annot->createTime.secsTo(savedAt)) <= 1);
        // Back at the end of the page's list (its pop-up, if any, after it).
        bool atEnd = false;
        // Looks at the last two places: the body is last if it has no pop-up and last but one if
        // the pop-up follows it.
        for (int i = created - 1; i >= 0 && i >= created - 2; --i)
            atEnd = atEnd || s.annotAt(0, i) == a;
        QVERIFY(atEnd);
        QCOMPARE(announcedUnderLock, 0);
        return;
    }
    // Drops the command that created the annotation, so that the counts below cover only the
    // operation under test.
    s.stack()->clear();

    if (op == OpPaste) {
        mode->setSelectAnnot(annot);
        // Cutting is the first of the two commands counted below, and pasting is the second. The
        // clipboard record has to outlive the annotation it came from.
        mode->onAnnotCut();
        QCOMPARE(s.annotCount(0), before);
        QVERIFY(mode->clipboardAnnot());
        mode->onAnnotPaste();
        QCOMPARE(s.stack()->count(), 2);
        // The body without its pop-up.
        const int count = s.annotCount(0);
        QCOMPARE(count, before + 1);
        QMutexLocker locker(&annottest::engineLock());
        IAnnotation *pasted = s.annotAt(0, count - 1);
        QVERIFY(pasted);
        QCOMPARE(pasted->getSubtype(), int(VYX_ANNOT_STAMP));
        // The copy needs an identity of its own; the check of its name below is there for the same
        // reason.
        QVERIFY(pasted->getHandle() != annot->handle);
        const QRectF r =
            PDFBase::transformRectToApp(s.controller->getPageHandle(0), pasted->getRect(), page->boundingRect());
        // The source was at (100, 300), so the copy lies 15 further right and 15 further down.
        QVERIFY2(qAbs(r.x() - 115) < 1 && qAbs(r.y() - 315) < 1, qPrintable(QString::number(r.x())));
        QVERIFY(QString::fromUtf8(pasted->getName()) != annot->name);
        return;
    }
    if (op == OpDelete) {
        mode->delAnnot(annot);
        QCOMPARE(s.annotCount(0), before);
        QVERIFY(!page->annotBubbleItems().contains(annot->handle));
        s.stack()->undo();
        QCOMPARE(s.annotCount(0), created);
        // Bubbles are keyed by handle, so this passes only if the restored annotation and the
        // record agree on it.
        QVERIFY(page->annotBubbleItems().contains(annot->handle));
        s.stack()->redo();
        QCOMPARE(s.annotCount(0), before);
        QCOMPARE(announcedUnderLock, 0);
        return;
    }

    {
        // The braces release the lock before the command runs. Held any longer, it would make the
        // signal handlers wait out their time and count an announcement under lock.
        QMutexLocker locker(&annottest::engineLock());
        QVERIFY(s.find(0, annot->handle)->setDate(VYX_DATE_MODIFICATION, kOldDate.constData()));
    }
    // Gives the page a bubble to start from, so the later checks can see it move, vanish or come
    // back.
    page->createAnnotBubbleItem(annot);
    announced.clear();
    // Taken before the command is built, as the lower limit for the modification date it writes.
    const QDateTime building = QDateTime::currentDateTime();
    switch (op) {
    case OpColor:
        // Here and in the other cases the record is edited first and then passed on: the command
        // takes the new value from it, while the old one has to come from elsewhere.
        annot->color = value.value<QColor>();
        // The flag selects the stroke colour; false in the next case selects the fill.
        mode->changeAnnotColor(annot, true);
        break;
    case OpFill:
        annot->fillColor = value.value<QColor>();
        mode->changeAnnotColor(annot, false);
        break;
    case OpOpacity:
        annot->opacity = value.toDouble();
        mode->groupUndoCommand(annot, vyx::AnnotChangeOpacity);
        break;
    case OpWidth:
        // The cast holds because the width row uses an underline, which makeRecord() builds as
        // AnnotChars.
        annot.staticCast<vyx::AnnotChars>()->lineWidth = value.toDouble();
        mode->groupUndoCommand(annot, vyx::AnnotChangeBorderWidth);
        break;
    case OpWord:
        if (mask & 0x20)
            annot->contents = value.toString();
        else
            annot->author = value.toString();
        mode->changeAnnotWord(annot, static_cast<unsigned char>(mask));
        break;
    case OpGroup:
        annot->color = QColor(0, 0, 255);
        annot->opacity = 0.5;
        annot->author = QStringLiteral("Bob");
        mode->groupUndoCommand(annot, static_cast<unsigned int>(mask));
        break;
    case OpResize:
        // Read before the change, so undo is compared with what the engine really stored and not
        // with the rectangle once asked for.
        undone = read(s, annot, OpResize, 0);
        annot->rect = value.toRectF();
        mode->resizeAnnot(annot, false);
        break;
    case OpPopup:
        undone = read(s, annot, OpPopup, 0);
        // Only the record's note window is edited, and the flag true tells resizeAnnot() to move
        // that and not the body.
        annot->popup->position = value.toRectF().topLeft();
        annot->popup->size = value.toRectF().size();
        mode->resizeAnnot(annot, true);
        break;
    default:
        QFAIL("no such operation");
    }
    // One entry for each operation, also for the group of three changes.
    QCOMPARE(s.stack()->count(), 1);
    QCOMPARE(read(s, annot, op, mask), applied);
    // A sticker's item and its properties dialog show the picture's opacity: it follows the command both ways.
    auto stickerOpacity = [&annot] {
        // Empty for kinds other than stickers, as the cast gives null. The test sets only the
        // general opacity, so the picture's value can change only through the command.
        auto *sticker = dynamic_cast<vyx::AnnotSticker *>(annot.data());
        return sticker ? QVariant(qRound(sticker->imageOpacity * 1000)) : QVariant();
    };
    const bool stickerOpacityOp = op == OpOpacity && kind == vyx::AnnotStickerType;
    if (stickerOpacityOp)
        QCOMPARE(stickerOpacity(), applied);
    auto engineDate = [&] {
        QMutexLocker locker(&annottest::engineLock());
        return s.find(0, annot->handle)->getDate(VYX_DATE_MODIFICATION);
    };
    if (op == OpPopup) {
        // Only the note moves: the annotation keeps its date.
        QCOMPARE(engineDate(), kOldDate);
    } else {
        // Written dates have whole seconds, so one may seem up to a second older than the start.
        // The old date from 2020 would be years off.
        QVERIFY(PdfCommon::DateTimePdfToApp(engineDate()).secsTo(building) <= 1);
    }
    // A bubble marks a comment that has text, so it has to be gone when the contents are emptied
    // and still there when they are replaced.
    if (op == OpWord && (mask & 0x20))
        QCOMPARE(page->annotBubbleItems().contains(annot->handle), !value.toString().isEmpty());
    // The bubble sits 12 above the top left corner: moved to (300, 400), the sticker has its
    // bubble at (300, 388).
    if (op == OpResize)
        QCOMPARE(page->annotBubbleItems().value(annot->handle)->pos(), value.toRectF().topLeft() - QPointF(0, 12));
    // One signal after each step, starting from "#ff0000 1000 Ann". Each state differs from the
    // one before in a single property, which proves the order colour, opacity, author.
    if (op == OpGroup)
        QCOMPARE(announced, QStringList({"#0000ff 1000 Ann", "#0000ff 500 Ann", "#0000ff 500 Bob"}));

    announced.clear();
    s.stack()->undo();
    QCOMPARE(read(s, annot, op, mask), undone);
    if (stickerOpacityOp)
        QCOMPARE(stickerOpacity(), undone);
    // Compared as parsed times, so a different spelling of the same moment passes. The note window
    // is left out because its move did not touch the date.
    if (op != OpPopup)
        QCOMPARE(PdfCommon::DateTimePdfToApp(engineDate()), PdfCommon::DateTimePdfToApp(kOldDate));
    // When the contents had been emptied, undo has to build a new bubble, and this checks that it
    // gets the annotation's colour.
    if (op == OpWord && (mask & 0x20)) {
        QVERIFY(page->annotBubbleItems().contains(annot->handle));
        auto *bubble = dynamic_cast<Bubble *>(page->annotBubbleItems().value(annot->handle).data());
        QVERIFY(bubble);
        QCOMPARE(bubble->color, annot->color);
    }
    // Undo goes through the properties in the same order as the change did, not backwards: the
    // colour returns first while opacity and author are still the new ones.
    if (op == OpGroup)
        QCOMPARE(announced, QStringList({"#ff0000 500 Bob", "#ff0000 1000 Bob", "#ff0000 1000 Ann"}));

    // Redo has to write the new value again although undo has just put the old one back.
    s.stack()->redo();
    QCOMPARE(read(s, annot, op, mask), applied);
    QCOMPARE(announcedUnderLock, 0);
}

// When the engine makes no annotation, nothing may be left behind: no undo step that would do
// nothing, no entry announced to the comment list and no handle in the record.
void tst_AnnotUndoCommands::failedCreateIsNotPushed()
{
    Session s;
    QVERIFY(s.open(m_pdf));
    // A kind the engine cannot make.
    auto rect = QSharedPointer<vyx::AnnotRect>::create();
    rect->rect = QRectF(10, 10, 50, 50);
    const int before = s.annotCount(0);
    QSignalSpy added(s.controller->signalCenter().data(), &SignalCenter::commentAdd);
    s.annot->saveAnnot(rect);
    QCOMPARE(s.stack()->count(), 0);
    QCOMPARE(s.annotCount(0), before);
    QCOMPARE(added.count(), 0);
    QVERIFY(!rect->handle);
}

// The number is the note's place on the page, counted from 0, and the list gives the contents that
// must remain, in drawing order.
void tst_AnnotUndoCommands::repliesGoWithTheirNote_data()
{
    QTest::addColumn<int>("deleted");
    QTest::addColumn<QStringList>("left");
    // A note (0), its reply (1), a reply to that reply (2) and a note of its own (3).
    QTest::newRow("the note takes its thread") << 0 << QStringList{QStringLiteral("other")};
    QTest::newRow("a reply takes its own replies") << 1 << QStringList{QStringLiteral("note"), QStringLiteral("other")};
    QTest::newRow("a note without replies goes alone")
        << 3 << QStringList{QStringLiteral("note"), QStringLiteral("reply"), QStringLiteral("reply to reply")};
}

// Deletes one note of a thread and checks what goes with it. Replies are followed to any depth
// that the fixture has: deleting the note also removes the reply to its reply.
void tst_AnnotUndoCommands::repliesGoWithTheirNote()
{
    QFETCH(int, deleted);
    const auto entry = [](const char *contents, int inReplyTo) {
        PdfFixtures::AnnotationEntry e;
        e.subtype = "Text";
        e.rect = QRectF(100, 600 - 40 * inReplyTo, 20, 20);
        e.contents = QString::fromLatin1(contents);
        // The place in the list of the entry that is answered, or -1 for a note that answers
        // nothing.
        e.inReplyTo = inReplyTo;
        return e;
    };
    const QString path = PdfFixtures::writeWithAnnotations(
        m_dir.path(), QStringLiteral("thread%1.pdf").arg(deleted), PdfFixtures::knownTextPages(1),
        {entry("note", -1), entry("reply", 0), entry("reply to reply", 1), entry("other", -1)});
    QVERIFY(!path.isEmpty());
    Session s;
    QVERIFY(s.open(path));
    // In drawing order.
    const auto contentsOnPage = [&s] {
        QStringList texts;
        // The count is taken before the lock, as everywhere in this file, while the annotations
        // themselves are read under it.
        const int count = s.annotCount(0);
        QMutexLocker locker(&annottest::engineLock());
        for (int i = 0; i < count; ++i) {
            IAnnotation *a = s.annotAt(0, i);
            // Pop-ups are annotations of the page too and would add entries that are not comments.
            if (a->getSubtype() != VYX_ANNOT_POPUP)
                texts.append(QString::fromUtf8(a->getContents()));
        }
        return texts;
    };
    const QStringList all = contentsOnPage();
    QCOMPARE(all.size(), 4);
    QSharedPointer<vyx::AnnotData> record;
    {
        QMutexLocker locker(&annottest::engineLock());
        IAnnotation *target = s.annotAt(0, deleted);
        QVERIFY(target);
        record = PDFBase::AnnotationConvertToApp(target->getHandle(), s.controller->getPageHandle(0),
                                                 s.page(0)->boundingRect(), 0, {});
    }
    QVERIFY(record);
    QSignalSpy removed(s.controller->signalCenter().data(), &SignalCenter::commentDelete);
    s.annot->delAnnot(record);
    QFETCH(QStringList, left);
    QCOMPARE(contentsOnPage(), left);
    // Each comment that left is taken off the list; one step brings them all back, each at its own place in the
    // drawing order.
    QCOMPARE(removed.count(), all.size() - left.size());
    // Deleting the note removes three comments and announces three, yet the user has a single step
    // to undo.
    QCOMPARE(s.stack()->count(), 1);
    s.stack()->undo();
    QCOMPARE(contentsOnPage(), all);
    s.stack()->redo();
    QCOMPARE(contentsOnPage(), left);
}

// A text box shows its contents: a change of them from the comment list redraws the box on the page at once, and so
// does its undo.
void tst_AnnotUndoCommands::freeTextContentsRedrawn()
{
    PdfFixtures::AnnotationEntry box;
    box.subtype = "FreeText";
    box.rect = QRectF(100, 500, 200, 40);
    box.contents = QStringLiteral("typed elsewhere");
    const QString path = PdfFixtures::writeWithAnnotations(m_dir.path(), QStringLiteral("freetext.pdf"),
                                                           PdfFixtures::knownTextPages(1), {box});
    QVERIFY(!path.isEmpty());
    Session s;
    QVERIFY(s.open(path));
    QSharedPointer<vyx::AnnotData> record;
    {
        QMutexLocker locker(&annottest::engineLock());
        IAnnotation *target = s.annotAt(0, 0);
        QVERIFY(target && target->getSubtype() == VYX_ANNOT_FREETEXT);
        record = PDFBase::AnnotationConvertToApp(target->getHandle(), s.controller->getPageHandle(0),
                                                 s.page(0)->boundingRect(), 0, {});
    }
    QVERIFY(record);
    // The area that has to be repainted, kept from before the change so that later updates of the
    // record cannot alter it.
    const QRectF shown = record->rect.normalized();
    QSignalSpy redrawn(s.view.data(), &DocumentView::triggerRenderView);
    record->contents = QStringLiteral("typed elsewhere EDITED");
    s.annot->changeAnnotWord(record, vyx::AnnotChangeContents);
    QCOMPARE(s.stack()->count(), 1);
    // Waits in the event loop, since the request to render need not arrive before
    // changeAnnotWord() returns.
    QTRY_VERIFY(!redrawn.isEmpty());
    QVERIFY(redrawn.last().at(1).toRectF().normalized().contains(shown));
    // Without this the signals of the change itself would satisfy the check after undo.
    redrawn.clear();
    s.stack()->undo();
    QTRY_VERIFY(!redrawn.isEmpty());
    QVERIFY(redrawn.last().at(1).toRectF().normalized().contains(shown));
}

void tst_AnnotUndoCommands::freeTextContentsReachItsText_data()
{
    QTest::addColumn<bool>("richText");
    QTest::newRow("box edited before: it has rich text") << true;
    QTest::newRow("box with contents only") << false;
}

// A text box draws, and its next edit writes back, its paragraph (read from the rich text): a contents change from
// the comment list goes into that paragraph, so that the box, its rich text and its contents agree, through undo,
// redo and a save.
void tst_AnnotUndoCommands::freeTextContentsReachItsText()
{
    QFETCH(bool, richText);
    PdfFixtures::AnnotationEntry box;
    box.subtype = "FreeText";
    box.rect = QRectF(100, 500, 200, 40);
    box.contents = QStringLiteral("old words");
    const QString path = PdfFixtures::writeWithAnnotations(m_dir.path(), QStringLiteral("boxtext.pdf"),
                                                           PdfFixtures::knownTextPages(1), {box});
    QVERIFY(!path.isEmpty());
    const QString saved = m_dir.filePath(QStringLiteral("boxtext-saved.pdf"));
    QSharedPointer<vyx::AnnotData> record;
    {
        // The inner block ends this Session before the saved file is read and opened again below.
        Session s;
        QVERIFY(s.open(path));
        {
            QMutexLocker locker(&annottest::engineLock());
            IAnnotation *target = s.annotAt(0, 0);
            QVERIFY(target && target->getSubtype() == VYX_ANNOT_FREETEXT);
            // As a typing edit of the box leaves it.
            if (richText)
                QVERIFY(target->getParagraph() && target->updateFromParagraph());
            record = PDFBase::AnnotationConvertToApp(target->getHandle(), s.controller->getPageHandle(0),
                                                     s.page(0)->boundingRect(), 0, {});
        }
        QVERIFY(record);
        // Contents and the box's own text, as it shows them.
        const auto state = [&] {
            // Taken anew on each call and released on return, so the lock is free while the
            // commands between the calls run.
            QMutexLocker locker(&annottest::engineLock());
            IAnnotation *a = s.find(0, record->handle);
            IParagraph *paragraph = a ? a->getParagraph() : nullptr;
            return QStringList{a ? QString::fromUtf8(a->getContents()) : QStringLiteral("gone"),
                               paragraph ? QString::fromStdU32String(paragraph->getText(-1, -1)) : QString()};
        };
        const QStringList before{"old words", "old words"};
        const QStringList after{"new words", "new words"};
        // Also holds for the box without rich text: its paragraph is then made from the contents.
        QCOMPARE(state(), before);
        record->contents = QStringLiteral("new words");
        s.annot->changeAnnotWord(record, vyx::AnnotChangeContents);
        QCOMPARE(s.stack()->count(), 1);
        QCOMPARE(state(), after);
        s.stack()->undo();
        QCOMPARE(state(), before);
        // The record itself has to return to the old text too, or a later edit made from it would
        // bring the undone words back.
        QCOMPARE(record->contents, QStringLiteral("old words"));
        s.stack()->redo();
        QCOMPARE(state(), after);
        // Held until the block ends. As it is declared after the Session, it is destroyed first,
        // so the Session closes with the lock released.
        QMutexLocker locker(&annottest::engineLock());
        QCOMPARE(s.controller->doc()->saveAs(saved, 14), SaveResult::Saved);
    }
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    // Saved as an update after the original: the box's last rich text is the one read.
    if (richText) {
        // An update is added at the end of the file and leaves the old objects in place, so the
        // first match could still be the old text.
        const int rich = data.lastIndexOf("/RC");
        QVERIFY(rich >= 0);
        // Cut off at the end of that object; otherwise words from other objects could decide the
        // result.
        const QByteArray entry = data.mid(rich, data.indexOf("endobj", rich) - rich);
        QVERIFY2(entry.contains("new words") && !entry.contains("old words"), entry.constData());
    }
    // Read again, the box has the new text.
    Session again;
    QVERIFY(again.open(saved));
    QMutexLocker locker(&annottest::engineLock());
    // Reads the box through a new Session, so the text can come only from the file and not from
    // anything kept in memory.
    IAnnotation *reread = again.annotAt(0, 0);
    IParagraph *paragraph = reread ? reread->getParagraph() : nullptr;
    QVERIFY(paragraph);
    QCOMPARE(QString::fromStdU32String(paragraph->getText(-1, -1)), QStringLiteral("new words"));
}

VYX_TEST_MAIN(tst_AnnotUndoCommands)
#include "tst_annotundocommands.moc"
