/*
 * Makes annotations through the viewer's own bars, modes and windows, saves the PDF and judges the
 * file with qpdf, mutool and pdftoppm. Each row reads its record back from the engine after the
 * last change, and the record's rectangle, with its colour where the row gives none, says which
 * pixels the renders must show. The saving session is closed before the tools run, and a second
 * session then opens the result. A further test undoes everything before it saves and expects an
 * empty file. Input files and tool paths are set up once and shared by all rows.
 */
#include "annotation/annotfloatbar.h"
#include "annotation/annotnotewidget.h"
#include "annotation/modemanagers.h"
#include "annotation/selectfloatbar.h"
#include "annotation/textboxitem.h"
#include "annotsession.h"
#include "support/testenv.h"

#include "document/docresult.h"
#include "document/pdfbase.h"
#include "document/pdfdocument.h"
#include "fixtures/pdffixtures.h"
#include "support/testmain.h"
#include "widgets/annotcolormenu.h"
#include "widgets/imagecolorbtn.h"

#include <pdfengine/iannot.h>

#include <QCursor>
#include <QGraphicsScene>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

using annottest::Session;

namespace {

// Runs a tool; its standard output, or a null array when it failed.
QByteArray run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    // A tool that does not start or takes over a minute leaves exitCode untouched, so callers
    // preset it to -1.
    if (!p.waitForFinished(60000)) {
        qWarning().noquote() << program << args.join(QLatin1Char(' ')) << "did not finish:" << p.errorString();
        return {};
    }
    if (exitCode)
        *exitCode = p.exitCode();
    // A tool that succeeds without printing, such as one that only writes an image, can give a
    // null array. It is made empty but not null, so that isNull() keeps meaning failure.
    QByteArray out = p.readAllStandardOutput();
    if (out.isNull())
        out = QByteArray("");
    if (p.exitCode() != 0)
        qWarning().noquote() << program << args.join(QLatin1Char(' ')) << "exited with" << p.exitCode()
                             << QString::fromLocal8Bit(p.readAllStandardError());
    // The output of a failed tool is dropped; its error text is in the warning above.
    return p.exitCode() == 0 ? out : QByteArray();
}

// The annotations the file's pages list that are no pop-up, and how many of them have no normal appearance, by
// qpdf's JSON (version 2: "pages" names each page object, "qpdf" holds the header and then the objects as
// "obj:N G R" with their "value"). Objects of earlier revisions that no page lists do not count.
int annotationsWithAppearance(const QString &qpdf, const QString &path, int *withoutAppearance)
{
    // The two keys limit the output to what is read below.
    const QByteArray json = run(qpdf, {QStringLiteral("--json=2"), QStringLiteral("--json-key=pages"),
                                       QStringLiteral("--json-key=qpdf"), path});
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    const QJsonArray parts = root.value(QStringLiteral("qpdf")).toArray();
    // A failed run gives no JSON and so an empty array. The result -1 cannot be taken for a count,
    // and withoutAppearance keeps the caller's value.
    if (parts.size() < 2)
        return -1;
    const QJsonObject objects = parts.at(1).toObject();
    // Resolves a reference: "4 0 R" is looked up as "obj:4 0 R" and yields that object's value. An
    // unknown one yields an undefined value, which reads as an empty object or array further on.
    auto value = [&objects](const QJsonValue &ref) {
        return objects.value(QStringLiteral("obj:") + ref.toString()).toObject().value(QStringLiteral("value"));
    };
    int count = 0;
    *withoutAppearance = 0;
    for (const QJsonValue &page : root.value(QStringLiteral("pages")).toArray()) {
        // The page list only names the page object, so its dictionary is looked up before /Annots
        // can be read. A page without that entry gives an empty array and adds nothing.
        QJsonValue annots = value(page.toObject().value(QStringLiteral("object"))).toObject().value(
            QStringLiteral("/Annots"));
        if (annots.isString()) // a reference to the array
            annots = value(annots);
        for (const QJsonValue &ref : annots.toArray()) {
            const QJsonObject obj = value(ref).toObject();
            if (obj.value(QStringLiteral("/Subtype")).toString() == QStringLiteral("/Popup"))
                continue;
            ++count;
            // A missing /AP reads as an empty object, so such an annotation is counted here as
            // well.
            if (!obj.value(QStringLiteral("/AP")).toObject().contains(QStringLiteral("/N")))
                ++*withoutAppearance;
        }
    }
    return count;
}

// The largest difference among red, green and blue, with alpha ignored: (0, 0, 200) against (0,
// 10, 170) gives 30.
int channelDiff(QRgb a, QRgb b)
{
    return qMax(qAbs(qRed(a) - qRed(b)), qMax(qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))));
}

// Sends a press for each character straight to the item, past the scene's own choice of a focus
// item, so the item must already be in a scene. Qt's key codes for letters are those of the
// capitals, hence toUpper, while the event's text keeps the case as typed.
void sendKeys(QGraphicsItem *item, const QString &keys)
{
    for (QChar c : keys) {
        QKeyEvent event(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        item->scene()->sendEvent(item, &event);
    }
}

// The engine annotations of page 0 that are no pop-up, converted.
QList<QSharedPointer<vyx::AnnotData>> annotations(Session &s)
{
    QList<QSharedPointer<vyx::AnnotData>> records;
    // Held for the whole walk, because the page, its list and the annotations are engine objects
    // behind bare pointers.
    QMutexLocker locker(&annottest::engineLock());
    IPage *page = s.controller->getPageHandle(0);
    IAnnotList *list = page ? page->getAnnotList() : nullptr;
    // Without a page or a list the loop does not start and the result is empty.
    for (int i = 0; list && i < list->count(); ++i) {
        IAnnotation *annot = list->getAt(i);
        if (!annot || annot->getSubtype() == VYX_ANNOT_POPUP)
            continue;
        // An annotation that converts to no record is left out, so the result can be shorter than
        // the engine's list.
        if (QSharedPointer<vyx::AnnotData> record =
                PDFBase::AnnotationConvertToApp(annot->getHandle(), page, s.page(0)->boundingRect(), 0, {}))
            records << record;
    }
    return records;
}

} // namespace

// Annotations made as a user makes them, through the program's bars, modes and windows, then saved: the file passes
// qpdf's check, every annotation has its appearance, two other readers draw it where it is and agree, and the
// program reads it back.
class tst_AnnotEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(testenv::startEngine());
        // Set up after the engine starts; cleanupTestCase quits and destroys it before the engine
        // stops.
        Singleton<PDFBase>::instance();
        installModeManagers();
        annottest::installProgramItems();
        QVERIFY(m_dir.isValid());
        m_pdf = PdfFixtures::writePages(m_dir.path(), "text.pdf", PdfFixtures::knownTextPages(1));
        // Both stickers are 40 x 20 in one flat colour, (0, 0, 200) here and #00a000 = (0, 160, 0)
        // in the SVG, so the data rows can name the colour to look for in the renders.
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(QColor(0, 0, 200));
        m_png = m_dir.filePath(QStringLiteral("sticker.png"));
        m_svg = m_dir.filePath(QStringLiteral("sticker.svg"));
        QFile svg(m_svg);
        QVERIFY(svg.open(QIODevice::WriteOnly));
        svg.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\">"
                  "<rect x=\"0\" y=\"0\" width=\"40\" height=\"20\" fill=\"#00a000\"/></svg>");
        // Until the file is closed, part of the text may still be in QFile's buffer.
        svg.close();
        QVERIFY(!m_pdf.isEmpty() && image.save(m_png));
        // A missing tool fails the whole run instead of skipping the checks that need it. The
        // paths found are kept by name for the tests.
        for (const char *name : {"qpdf", "mutool", "pdftoppm"}) {
            m_tools[QLatin1String(name)] = QStandardPaths::findExecutable(QLatin1String(name));
            QVERIFY2(!m_tools[QLatin1String(name)].isEmpty(),
                     qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(name))));
        }
    }
    void cleanupTestCase()
    {
        QVERIFY(Singleton<PDFBase>::instance()->quit());
        Singleton<PDFBase>::destroy();
        QVERIFY(testenv::stopEngine());
    }

    void madeSavedAndRead_data();
    void madeSavedAndRead();
    void everythingUndoneSavesNone();

private:
    // A read-mode selection over the first text line, marked up from the selection bar.
    bool markupFromBar(Session &s, int type);
    bool placeTextBox(Session &s, QPointF at, const QString &text);
    bool placeSticker(Session &s, QPointF at, const QString &image);
    bool save(Session &s, const QString &path);

    QTemporaryDir m_dir;
    QString m_pdf;
    QString m_png;
    QString m_svg;
    QHash<QString, QString> m_tools;
};

bool tst_AnnotEndToEnd::markupFromBar(Session &s, int type)
{
    const double y = PdfFixtures::knownTextLineY(0);
    // Sent events leave QCursor::pos() where it was, so the real cursor is put at the start of the
    // drag too, and pending events are handled before it begins.
    QCursor::setPos(s.view->viewport()->mapToGlobal(s.at(0, QPointF(73, y))));
    QCoreApplication::processEvents();
    // One selection drag along the first line, from x 73 to 200. The first step that reports false
    // ends the helper, so no later event is sent into a half-made drag.
    if (!s.send(s.read, QEvent::MouseMove, 0, QPointF(73, y)) ||
        !s.send(s.read, QEvent::MouseButtonPress, 0, QPointF(73, y)) ||
        !s.send(s.read, QEvent::MouseMove, 0, QPointF(200, y)) ||
        !s.send(s.read, QEvent::MouseButtonRelease, 0, QPointF(200, y)))
        return false;
    // click() works on a hidden button too, so without this check the test could use a bar that no
    // user would see.
    auto *bar = qobject_cast<SelectFloatBar *>(s.view->selectFloatBar());
    if (!bar || !bar->isVisible())
        return false;
    bar->markupButton(type)->click();
    return true;
}

bool tst_AnnotEndToEnd::placeTextBox(Session &s, QPointF at, const QString &text)
{
    s.controller->setMode(PDFModeAnnot, vyx::AnnotTextbox);
    // Fetched before the mouse events, because its handle is used below to find the item that was
    // placed.
    QSharedPointer<vyx::AnnotData> box = s.annot->getNextAnnot();
    testsupport::sendMouse(*s.view, s.annot, s.page(0), QEvent::MouseMove, s.at(0, at));
    if (!box || !s.answered())
        return false;
    // Sent only once the move has been answered; the handle is read after both.
    testsupport::sendMouse(*s.view, s.annot, s.page(0), QEvent::MouseButtonRelease, s.at(0, at));
    // The cast gives null for a handle that the page does not list as well as for another kind of
    // item, so one check covers both.
    auto *item = dynamic_cast<TextBoxItem *>(s.page(0)->outerFrameHash()->value(box->handle).data());
    if (!item)
        return false;
    item->setEditMode(item->boundingRect().center(), true);
    sendKeys(item, text);
    return true;
}

bool tst_AnnotEndToEnd::placeSticker(Session &s, QPointF at, const QString &image)
{
    // Arming takes the place of the setMode call made for a text box; the move and the release are
    // the same.
    s.annot->armSticker(image);
    testsupport::sendMouse(*s.view, s.annot, s.page(0), QEvent::MouseMove, s.at(0, at));
    if (!s.answered())
        return false;
    testsupport::sendMouse(*s.view, s.annot, s.page(0), QEvent::MouseButtonRelease, s.at(0, at));
    // Says only that the move was answered. Whether a sticker exists is shown by the callers,
    // which count the annotations.
    return true;
}

bool tst_AnnotEndToEnd::save(Session &s, const QString &path)
{
    // The engine lock is held until saveAs has returned, and any result other than Saved counts as
    // a failure.
    QMutexLocker locker(&annottest::engineLock());
    return s.controller->doc()->saveAs(path, 14) == SaveResult::Saved;
}

void tst_AnnotEndToEnd::madeSavedAndRead_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("subtype");
    QTest::addColumn<QColor>("drawn"); // invalid: the annotation's own colour
    QTest::newRow("highlight from the selection bar") << "highlight" << int(VYX_ANNOT_HIGHLIGHT) << QColor();
    QTest::newRow("underline from the selection bar") << "underline" << int(VYX_ANNOT_UNDERLINE) << QColor();
    QTest::newRow("strikethrough from the selection bar")
        << "strikethrough" << int(VYX_ANNOT_STRIKEOUT) << QColor();
    QTest::newRow("squiggly from the selection bar") << "squiggly" << int(VYX_ANNOT_SQUIGGLY) << QColor();
    // Typed text is looked for in black and the stickers below in the flat colour of their image,
    // not in the colour of the record.
    QTest::newRow("text box placed and typed into") << "text box" << int(VYX_ANNOT_FREETEXT) << QColor(Qt::black);
    QTest::newRow("PNG sticker placed") << "png" << int(VYX_ANNOT_STAMP) << QColor(0, 0, 200);
    QTest::newRow("SVG sticker placed") << "svg" << int(VYX_ANNOT_STAMP) << QColor(0, 160, 0);
    QTest::newRow("highlight with a note typed") << "note" << int(VYX_ANNOT_HIGHLIGHT) << QColor();
    // Differs from the plain highlight row in that the colour set later, not the one at creation,
    // has to reach the file.
    QTest::newRow("highlight recoloured from the annotation bar")
        << "recolour" << int(VYX_ANNOT_HIGHLIGHT) << QColor(0, 255, 0);
}

void tst_AnnotEndToEnd::madeSavedAndRead()
{
    QFETCH(QString, how);
    QFETCH(int, subtype);
    QFETCH(QColor, drawn);
    // The row's name, with hyphens for blanks, becomes part of the file name, so each row saves to
    // a file of its own.
    const QString saved = m_dir.filePath(QStringLiteral("saved-%1.pdf").arg(QTest::currentDataTag()).replace(' ', '-'));
    const QString note = QStringLiteral("A note typed");
    // Declared outside the block because the renders are checked against it after the session is
    // gone.
    QRectF box;
    {
        Session s;
        QVERIFY(s.open(m_pdf));
        // The note and recolour rows start as plain highlights and differ only in what is done
        // afterwards. Names not listed here are placed with the mouse.
        const QMap<QString, int> markups = {{QStringLiteral("highlight"), vyx::AnnotHighlight},
                                            {QStringLiteral("underline"), vyx::AnnotUnderline},
                                            {QStringLiteral("strikethrough"), vyx::AnnotStrikethrough},
                                            {QStringLiteral("squiggly"), vyx::AnnotTilde},
                                            {QStringLiteral("note"), vyx::AnnotHighlight},
                                            {QStringLiteral("recolour"), vyx::AnnotHighlight}};
        if (markups.contains(how))
            QVERIFY(markupFromBar(s, markups.value(how)));
        else if (how == QLatin1String("text box"))
            QVERIFY(placeTextBox(s, QPointF(150, 300), QStringLiteral("Typed")));
        else
            QVERIFY(placeSticker(s, QPointF(150, 300), how == QLatin1String("png") ? m_png : m_svg));
        // Converted afresh from the engine, so this shows what was stored, not what the windows
        // hold.
        QList<QSharedPointer<vyx::AnnotData>> made = annotations(s);
        QCOMPARE(made.size(), 1);
        QSharedPointer<vyx::AnnotData> record = made.first();
        if (how == QLatin1String("note")) {
            s.page(0)->createPageAnnotNote(record);
            auto *window = qobject_cast<AnnotNoteWidget *>(s.page(0)->annotNoteHash().value(record->handle));
            QVERIFY(window);
            // Setting the text emits textChanged as typing does. Whether the note got as far as
            // the file is checked at the end, after reading it back.
            window->textEdit()->setPlainText(note);
        } else if (how == QLatin1String("recolour")) {
            // The annotation is selected before its bar is shown, and the bar must be visible
            // before its menu is used.
            s.annot->setSelectAnnot(record);
            s.annot->showFloatBar();
            auto *bar = s.view->findChild<AnnotFloatBar *>();
            QVERIFY(bar && bar->isVisible());
            // Stands in for a click on a colour: the menu's signal is emitted with the annotation
            // type that the menu holds at the moment.
            emit bar->colorMenu()->ToColorChange(bar->colorMenu()->currentAnnotType(), QColor(0, 255, 0));
        }
        // Converted again, because the record from before the change would give the old colour.
        // value(0) gives null for an empty list, where first() would assert.
        record = annotations(s).value(0);
        QVERIFY(record);
        if (!drawn.isValid())
            drawn = record->color;
        box = record->rect;
        QVERIFY(save(s, saved));
    }

    int exitCode = -1;
    const QByteArray check = run(m_tools[QStringLiteral("qpdf")], {QStringLiteral("--check"), saved}, &exitCode);
    // qpdf exits with 3 for mere warnings, so asking for 0 turns those down as well.
    QVERIFY2(exitCode == 0, check.constData());
    int withoutAppearance = -1;
    QCOMPARE(annotationsWithAppearance(m_tools[QStringLiteral("qpdf")], saved, &withoutAppearance), 1);
    QCOMPARE(withoutAppearance, 0);

    // Both readers draw the annotation's colour inside its box and agree there (anti-aliasing of one-pixel lines
    // and colour conversion: 60 per channel for a pixel, 24 on average between the two).
    const QString muPng = m_dir.filePath(QStringLiteral("mupdf.png"));
    // pdftoppm adds the extension itself, and -singlefile keeps the page number out of the name,
    // which gives poppler.png.
    const QString popplerBase = m_dir.filePath(QStringLiteral("poppler"));
    QVERIFY(!run(m_tools[QStringLiteral("mutool")],
                 {QStringLiteral("draw"), QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-o"), muPng,
                  saved, QStringLiteral("1")})
                 .isNull());
    QVERIFY(!run(m_tools[QStringLiteral("pdftoppm")], {QStringLiteral("-png"), QStringLiteral("-r"),
                                                       QStringLiteral("72"), QStringLiteral("-singlefile"), saved,
                                                       popplerBase})
                 .isNull());
    // All rows write to the same two image names. The checks above end a row whose tool failed, so
    // an earlier row's image is not taken for its own.
    const QImage mu(muPng);
    const QImage pop(popplerBase + QStringLiteral(".png"));
    // At 72 dots per inch a page unit is one pixel, so the page becomes 612 x 792 pixels and the
    // record's rectangle serves directly as pixel coordinates.
    QCOMPARE(mu.size(), QSize(612, 792));
    QCOMPARE(pop.size(), mu.size());
    // toAlignedRect rounds outwards, which takes in partly covered pixels at the edges, and the
    // intersection keeps pixel() within the image.
    const QRect area = box.toAlignedRect().intersected(mu.rect());
    QVERIFY(!area.isEmpty());
    int muMatch = 0;
    int popMatch = 0;
    double diff = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            muMatch += channelDiff(mu.pixel(x, y), drawn.rgb()) <= 60;
            popMatch += channelDiff(pop.pixel(x, y), drawn.rgb()) <= 60;
            // Summed over the whole area, including pixels that the annotation leaves blank, to
            // compare the readers with each other and not with the expected colour.
            diff += channelDiff(mu.pixel(x, y), pop.pixel(x, y));
        }
    }
    // The area was checked not to be empty, so the divisor is at least 1.
    diff /= double(area.width() * area.height());
    // A fixed number and not a share of the area, because an underline or a short word fills
    // little of its box.
    QVERIFY2(muMatch > 20, qPrintable(QStringLiteral("mutool shows %1 pixels of %2").arg(muMatch).arg(drawn.name())));
    QVERIFY2(popMatch > 20,
             qPrintable(QStringLiteral("pdftoppm shows %1 pixels of %2").arg(popMatch).arg(drawn.name())));
    QVERIFY2(diff <= 24, qPrintable(QStringLiteral("the renders differ by %1 on average").arg(diff)));

    // The program reads it back.
    Session s;
    QVERIFY(s.open(saved));
    const QList<QSharedPointer<vyx::AnnotData>> read = annotations(s);
    QCOMPARE(read.size(), 1);
    {
        QMutexLocker locker(&annottest::engineLock());
        // Looked up by the handle that this session read, not by the one from the session that
        // saved the file.
        IAnnotation *annot = s.find(0, read.first()->handle);
        QVERIFY(annot);
        QCOMPARE(annot->getSubtype(), subtype);
    }
    if (how == QLatin1String("note"))
        QCOMPARE(read.first()->contents, note);
}

// Made, all undone, then saved: the file holds no annotation.
void tst_AnnotEndToEnd::everythingUndoneSavesNone()
{
    const QString saved = m_dir.filePath(QStringLiteral("undone.pdf"));
    {
        Session s;
        QVERIFY(s.open(m_pdf));
        QVERIFY(markupFromBar(s, vyx::AnnotHighlight));
        QVERIFY(placeTextBox(s, QPointF(150, 300), QStringLiteral("Typed")));
        // Placed 200 units below the text box, so that the release does not land on it.
        QVERIFY(placeSticker(s, QPointF(150, 500), m_png));
        QCOMPARE(annotations(s).size(), 3);
        // Runs until the stack has nothing left instead of a fixed number of times, since one
        // annotation may take several steps, for example through typing.
        while (s.stack()->canUndo())
            s.stack()->undo();
        QVERIFY(annotations(s).isEmpty());
        QVERIFY(save(s, saved));
    }
    int exitCode = -1;
    const QByteArray check = run(m_tools[QStringLiteral("qpdf")], {QStringLiteral("--check"), saved}, &exitCode);
    QVERIFY2(exitCode == 0, check.constData());
    int withoutAppearance = -1;
    // Expecting 0 also proves that qpdf's output was read, as an unreadable one gives -1.
    QCOMPARE(annotationsWithAppearance(m_tools[QStringLiteral("qpdf")], saved, &withoutAppearance), 0);
    Session s;
    QVERIFY(s.open(saved));
    QVERIFY(annotations(s).isEmpty());
}

VYX_TEST_MAIN(tst_AnnotEndToEnd)
#include "tst_annotendtoend.moc"
