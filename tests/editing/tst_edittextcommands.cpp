#include "editsession.h"
#include "support/testenv.h"

#include "app/enginelocker.h"
#include "document/bus/signalcenter.h"
#include "document/paragraphformat.h"
#include "editing/caretpostask.h"
#include "editing/editpropview.h"
#include "editing/vyxeditcommands.h"
#include "fixtures/pdffixtures.h"

#include <pdfengine/fontmapper.h>
#include <pdfengine/iparagraph.h>

#include "app/singleton.h"
#include "support/testmain.h"
#include "widgets/adjustcombo.h"
#include "widgets/macapplymenu.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

using edittest::Session;
using namespace VYXEdit;

namespace {

QString textOf(IParagraph *paragraph)
{
    EngineLocker lock;
    const std::u32string t = paragraph->getText(-1, -1);
    return QString::fromUcs4(t.data(), qsizetype(t.size()));
}

// The text and the formats of its first characters, as one comparable string.
QString stateOf(IParagraph *paragraph)
{
    QString state = textOf(paragraph);
    EngineLocker lock;
    for (int i = 0; i < 7; ++i) {
        const TextProperty p = editcell::caretProperty(paragraph, i);
        state += QStringLiteral("|%1 %2 %3 %4 %5 %6 %7")
                     .arg(p.fontName)
                     .arg(double(p.fontSize))
                     .arg(p.color, 8, 16)
                     .arg(p.style)
                     .arg(p.decoration)
                     .arg(p.script)
                     .arg(p.alignment);
    }
    return state;
}

enum Which {
    Insert, Replace, Remove, Backspace, Return, Font, Size, Color, Bold, Italic, Underline, Strikeout, Super, Sub,
    NoScript, Align
};

enum Caret { EngineCaret, EngineRange, Index, Range, Unchanged };

// One format field of a character, as text, by the name the panel-signal rows use.
QString fieldOf(const TextProperty &p, const QString &name)
{
    if (name == QLatin1String("font"))
        return p.fontName;
    if (name == QLatin1String("size"))
        return QString::number(double(p.fontSize));
    if (name == QLatin1String("colour"))
        return QString::number(p.color, 16);
    if (name == QLatin1String("bold"))
        return QString::number(p.style & TextProperty::Bold);
    if (name == QLatin1String("italic"))
        return QString::number(p.style & TextProperty::Italic);
    if (name == QLatin1String("underline"))
        return QString::number(p.decoration & TextProperty::Underline);
    if (name == QLatin1String("strikeout"))
        return QString::number(p.decoration & TextProperty::Strikeout);
    if (name == QLatin1String("script"))
        return QString::number(p.script);
    return QString::number(p.alignment);
}

const QStringList kFields{"font", "size", "colour", "bold", "italic", "underline", "strikeout", "script", "align"};

} // namespace

class tst_EditTextCommands : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_pdf = edittest::startWithTextPages(m_dir, 1);
        QVERIFY(!m_pdf.isEmpty());
    }

    void commands_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("redoCaret");
        QTest::addColumn<int>("undoCaret");
        QTest::addColumn<QList<int>>("checks"); // checkContent at push, redo, undo
        QTest::newRow("insert") << int(Insert) << int(EngineCaret) << int(Index) << QList<int>{0, 1, 1};
        QTest::newRow("replace") << int(Replace) << int(EngineCaret) << int(Range) << QList<int>{1, 0, 0};
        QTest::newRow("remove") << int(Remove) << int(EngineCaret) << int(Range) << QList<int>{1, 1, 1};
        QTest::newRow("backspace") << int(Backspace) << int(EngineCaret) << int(Index) << QList<int>{0, 1, 1};
        QTest::newRow("return") << int(Return) << int(EngineCaret) << int(Index) << QList<int>{0, 1, 1};
        QTest::newRow("font") << int(Font) << int(EngineRange) << int(Range) << QList<int>{0, 0, 0};
        QTest::newRow("size") << int(Size) << int(EngineRange) << int(Range) << QList<int>{0, 0, 0};
        QTest::newRow("colour") << int(Color) << int(Unchanged) << int(Unchanged) << QList<int>{0, 0, 0};
        QTest::newRow("bold") << int(Bold) << int(EngineRange) << int(Range) << QList<int>{0, 0, 0};
        QTest::newRow("italic") << int(Italic) << int(EngineRange) << int(Range) << QList<int>{0, 0, 0};
        QTest::newRow("underline") << int(Underline) << int(Unchanged) << int(Unchanged) << QList<int>{0, 0, 0};
        QTest::newRow("strikeout") << int(Strikeout) << int(Unchanged) << int(Unchanged) << QList<int>{0, 0, 0};
        QTest::newRow("superscript") << int(Super) << int(EngineRange) << int(Range) << QList<int>{0, 0, 0};
        QTest::newRow("subscript") << int(Sub) << int(EngineRange) << int(Range) << QList<int>{0, 0, 0};
        QTest::newRow("normal script") << int(NoScript) << int(EngineRange) << int(Range) << QList<int>{0, 0, 0};
        QTest::newRow("alignment") << int(Align) << int(EngineRange) << int(EngineRange) << QList<int>{0, 0, 0};
    }

    // Each command changes the paragraph once at the push; undo and redo replay it through three cycles; the caret
    // lands where the command says; every step asks once for its page's text to be read again.
    void commands()
    {
        QFETCH(int, which);
        QFETCH(int, redoCaret);
        QFETCH(int, undoCaret);
        QFETCH(QList<int>, checks);
        Session s;
        QVERIFY(s.openDocument(m_pdf, 1.0));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        EditCellItem *cell = s.cell(0, 0);
        QVERIFY(cell);
        IParagraph *paragraph = cell->paragraph();
        QCOMPARE(textOf(paragraph), QStringLiteral("Alpha beta gamma P0"));
        QUndoStack *stack = s.controller->undoStack().data();
        if (which == NoScript) {
            stack->push(new SetTextSuperScriptCommand(0, 5, cell));
            QCOMPARE(stack->count(), 1);
        }
        cell->updateCaretIndex(1, 3);
        const QString before = stateOf(paragraph);
        QSignalSpy parse(s.controller->signalCenter().data(), &SignalCenter::needParsePages);
        QSignalSpy check(cell, &EditCellItem::checkContent);
        int fontIndex = -1;
        {
            EngineLocker lock;
            VYX_GetFontMapper()->prepare();
            fontIndex = VYX_GetFontMapper()->findFont("DejaVu Serif", -1);
        }
        QVERIFY(fontIndex >= 0);
        EditTextCommand *command = nullptr;
        switch (which) {
        case Insert: command = new TextInsertCommand(5, QStringLiteral("XY"), cell->getCaretProperty(2), cell); break;
        case Replace: command = new TextReplaceCommand(0, 5, QStringLiteral("Omega"), cell); break;
        case Remove: command = new TextRemoveCommand(0, 5, cell); break;
        case Backspace: command = new TextBackspaceCommand(5, cell); break;
        case Return: command = new TextInsertReturnCommand(5, cell); break;
        case Font: command = new SetFontCommand(0, 5, fontIndex, cell); break;
        case Size: command = new SetFontSizeCommand(0, 5, 20.0f, cell); break;
        case Color: command = new SetFontColorCommand(0, 5, 0xFFFF0000u, cell); break;
        case Bold: command = new SetTextBoldCommand(0, 5, cell); break;
        case Italic: command = new SetTextItalicCommand(0, 5, cell); break;
        case Underline: command = new SetTextUnderlineCommand(0, 5, cell); break;
        case Strikeout: command = new SetTextStrikeoutCommand(0, 5, cell); break;
        case Super: command = new SetTextSuperScriptCommand(0, 5, cell); break;
        case Sub: command = new SetTextSubScriptCommand(0, 5, cell); break;
        case NoScript: command = new SetTextNoScriptCommand(0, 5, cell); break;
        case Align: command = new SetTextAlignCommand(0, 5, 1, cell); break;
        }
        const int steps = stack->count();
        stack->push(command);
        QCOMPARE(stack->count(), steps + 1);
        const QString after = stateOf(paragraph);
        QVERIFY2(after != before, qPrintable(after));
        QCOMPARE(parse.count(), 1);
        QCOMPARE(parse.at(0).at(0).value<QList<int>>(), QList<int>{0});
        QCOMPARE(check.count(), checks.at(0));

        const auto caretIs = [&](int kind, const char *when) {
            int first = -1, last = -1;
            cell->getCurrentCaretRange(&first, &last);
            QPair<int, int> expected;
            switch (kind) {
            case EngineCaret: expected = {cell->getCurrentCaret(), -1}; break;
            case EngineRange: expected = {first, last}; break;
            case Index: expected = {5, -1}; break;
            case Range: expected = {0, 5}; break;
            default: expected = {1, 3}; break;
            }
            const QPair<int, int> actual(cell->anchorIndex(), cell->movingIndex());
            if (actual != expected)
                qWarning() << when << actual << expected;
            return actual == expected;
        };
        QVERIFY(caretIs(redoCaret, "push"));
        for (int cycle = 0; cycle < 3; ++cycle) {
            if (redoCaret == Unchanged)
                cell->updateCaretIndex(1, 3);
            stack->undo();
            QCOMPARE(stateOf(paragraph), before);
            QVERIFY(caretIs(undoCaret, "undo"));
            stack->redo();
            QCOMPARE(stateOf(paragraph), after);
            QVERIFY(caretIs(redoCaret, "redo"));
        }
        QCOMPARE(parse.count(), 7);
        QCOMPARE(check.count(), checks.at(0) + 3 * (checks.at(1) + checks.at(2)));
    }

    void replayWithoutCell_data()
    {
        QTest::addColumn<bool>("written");
        QTest::newRow("cell dropped") << false;
        QTest::newRow("page written and reloaded") << true;
    }

    // Undo and redo still reach the paragraph when the cell that made the command is gone (the page was modified,
    // or written as a save does); a new cell over the paragraph follows.
    void replayWithoutCell()
    {
        QFETCH(bool, written);
        Session s;
        QVERIFY(s.openDocument(m_pdf, 1.0));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        QPointer<EditCellItem> cell = s.cell(0, 0);
        IParagraph *paragraph = cell->paragraph();
        const QString before = textOf(paragraph);
        QUndoStack *stack = s.controller->undoStack().data();
        stack->push(new TextInsertCommand(5, QStringLiteral("XY"), cell->getCaretProperty(2), cell));
        stack->push(new SetTextBoldCommand(0, 3, cell));
        const QString typed = textOf(paragraph);
        QCOMPARE(typed, QStringLiteral("AlphaXY beta gamma P0"));
        if (written) {
            EngineLocker lock;
            QVERIFY(s.page(0)->page()->storeModify());
        }
        s.post(vyx::MsgPageModify, {0});
        QVERIFY(cell.isNull());
        QVERIFY(s.settled());
        stack->undo();
        stack->undo();
        QCOMPARE(textOf(paragraph), before);
        stack->redo();
        QCOMPARE(textOf(paragraph), typed);
        EditCellItem *again = nullptr;
        for (const auto &c : s.page(0)->editItems()) {
            if (EditCellItem::fromCell(c.data())->paragraph() == paragraph)
                again = EditCellItem::fromCell(c.data());
        }
        QVERIFY(again);
        QCOMPARE(again->anchorIndex(), 7);
    }

    void keys_data()
    {
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("moving");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("steps");
        const int none = int(Qt::NoModifier);
        QTest::newRow("type") << 5 << -1 << int(Qt::Key_X) << none << "x" << "Alphax beta gamma P0" << 1;
        QTest::newRow("type over a selection") << 0 << 5 << int(Qt::Key_X) << none << "x" << "x beta gamma P0" << 1;
        QTest::newRow("return over a selection")
            << 0 << 5 << int(Qt::Key_Return) << none << "\r" << "\n beta gamma P0" << 2;
        QTest::newRow("backspace over a selection")
            << 0 << 5 << int(Qt::Key_Backspace) << none << "" << " beta gamma P0" << 1;
        QTest::newRow("backspace") << 5 << -1 << int(Qt::Key_Backspace) << none << "" << "Alph beta gamma P0" << 1;
        QTest::newRow("delete") << 5 << -1 << int(Qt::Key_Delete) << none << "" << "Alphabeta gamma P0" << 1;
        QTest::newRow("control shortcut") << 5 << -1 << int(Qt::Key_B) << int(Qt::ControlModifier) << "\x02"
                                          << "Alpha beta gamma P0" << 0;
        QTest::newRow("alt shortcut") << 5 << -1 << int(Qt::Key_F) << int(Qt::AltModifier) << "f"
                                      << "Alpha beta gamma P0" << 0;
        QTest::newRow("AltGr text") << 5 << -1 << int(Qt::Key_At) << int(Qt::ControlModifier | Qt::AltModifier) << "@"
                                    << "Alpha@ beta gamma P0" << 1;
        QTest::newRow("function key") << 5 << -1 << int(Qt::Key_F5) << none << "" << "Alpha beta gamma P0" << 0;
    }

    // Keys reach the cell through its input widget and become commands over the selection or at the caret.
    void keys()
    {
        QFETCH(int, anchor);
        QFETCH(int, moving);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(QString, result);
        QFETCH(int, steps);
        Session s;
        EditCellItem *cell = typingCell(s, anchor, moving);
        QVERIFY(cell);
        QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        QCoreApplication::sendEvent(cell->inputWidget(), &event);
        QCOMPARE(textOf(cell->paragraph()), result);
        QCOMPARE(s.controller->undoStack()->count(), steps);
        QCOMPARE(event.isAccepted(), steps > 0);
    }

    // Each of the panel's ten signals reaches the cell being typed in and changes its one field over the
    // selection, whichever way the selection was made; the panel is then shown the selection's new format. A toggle
    // sent again puts the text back as it was.
    void panelSignals_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("moving");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("toggle");
        QTest::newRow("size") << int(Size) << 0 << 5 << "size" << "20" << false;
        QTest::newRow("font") << int(Font) << 0 << 5 << "font" << "DejaVu Serif" << false;
        QTest::newRow("colour") << int(Color) << 0 << 5 << "colour" << "ffff0000" << false;
        QTest::newRow("bold") << int(Bold) << 0 << 5 << "bold" << "1" << true;
        QTest::newRow("italic") << int(Italic) << 0 << 5 << "italic" << "2" << true;
        QTest::newRow("underline") << int(Underline) << 0 << 5 << "underline" << "1" << true;
        QTest::newRow("strikeout") << int(Strikeout) << 0 << 5 << "strikeout" << "2" << true;
        QTest::newRow("superscript, left to right") << int(Super) << 0 << 5 << "script" << "1" << true;
        QTest::newRow("superscript, right to left") << int(Super) << 5 << 0 << "script" << "1" << true;
        QTest::newRow("subscript, left to right") << int(Sub) << 0 << 5 << "script" << "2" << true;
        QTest::newRow("subscript, right to left") << int(Sub) << 5 << 0 << "script" << "2" << true;
        QTest::newRow("alignment") << int(Align) << 0 << 5 << "align" << "1" << false;
    }

    void panelSignals()
    {
        QFETCH(int, which);
        QFETCH(int, anchor);
        QFETCH(int, moving);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(bool, toggle);
        Session s;
        QVERIFY(s.openDocument(m_pdf, 1.0));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        EditCellItem *cell = s.cell(0, 0);
        QVERIFY(cell);
        IParagraph *paragraph = cell->paragraph();
        cell->setInsertMode(cell->mapToParent(cell->contentRect().center()), true);
        cell->updateCaretIndex(anchor, moving);
        const QString initial = stateOf(paragraph);
        const TextProperty inside = cell->getCaretProperty(2);
        const TextProperty outside = cell->getCaretProperty(7);
        SignalCenter *hub = s.controller->signalCenter().data();
        QVERIFY(s.settled());
        QSignalSpy shown(hub, &SignalCenter::textPropertyFromItem);
        const auto send = [&] {
            switch (which) {
            case Size: Q_EMIT hub->editFontSizeChange(20.0f); break;
            case Font: Q_EMIT hub->editFontChange(QStringLiteral("DejaVu Serif")); break;
            case Color: Q_EMIT hub->editColorChange(0xFFFF0000u); break;
            case Bold: Q_EMIT hub->editTextBoldChange(); break;
            case Italic: Q_EMIT hub->editTextItalicChange(); break;
            case Underline: Q_EMIT hub->editTextUnderlineChange(); break;
            case Strikeout: Q_EMIT hub->editTextStrikeoutChange(); break;
            case Super: Q_EMIT hub->editTextSuperScriptChange(); break;
            case Sub: Q_EMIT hub->editTextSubScriptChange(); break;
            default: Q_EMIT hub->editTextAlignChange(1); break;
            }
        };
        send();
        QCOMPARE(s.controller->undoStack()->count(), 1);
        const TextProperty changed = cell->getCaretProperty(2);
        for (const QString &name : kFields) {
            if (name == field)
                QCOMPARE(fieldOf(changed, name), value);
            else
                QVERIFY2(fieldOf(changed, name) == fieldOf(inside, name), qPrintable(name));
        }
        QVERIFY(s.settled());
        QVERIFY(!shown.isEmpty());
        QCOMPARE(fieldOf(shown.constLast().at(0).value<TextProperty>(), field), value);
        // The character after the selection keeps its format (an alignment takes the whole line).
        if (field != QLatin1String("align"))
            QCOMPARE(stateOf(paragraph).section(QLatin1Char('|'), 6), initial.section(QLatin1Char('|'), 6));
        QCOMPARE(fieldOf(cell->getCaretProperty(7), QStringLiteral("size")), fieldOf(outside, QStringLiteral("size")));
        if (!toggle)
            return;
        send();
        QCOMPARE(s.controller->undoStack()->count(), 2);
        QCOMPARE(stateOf(paragraph), initial);
    }

    void refusedForSpace_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("start");   // how the edited paragraph's text starts
        QTest::addColumn<QString>("after");   // the caret goes after it
        QTest::addColumn<QString>("keys");    // typed one by one; the last of them at least is refused
        QTest::addColumn<bool>("onLine");     // refused for want of room on the line (else below it)
        QTest::newRow("a Return pushing the line onto the text close below")
            << QByteArray("BT /F1 10 Tf 72 700 Td (Alpha beta gamma) Tj ET BT /F1 10 Tf 72 684 Td (Delta epsilon) Tj ET")
            << "Alpha beta gamma" << "Alpha" << "\r" << false;
        // Code lines: a block just beside the second line and one close below (no room right, none to wrap into).
        QTest::newRow("letters typed into a line with text beside and below")
            << QByteArray("BT /F1 10 Tf 12 TL 72 700 Td (neon) Tj T* (anna noon one) Tj ET BT /F1 10 Tf 12 TL "
                          "147 700 Td (one) Tj T* (noon) Tj ET BT /F1 10 Tf 72 670 Td (one noon) Tj ET")
            << "neon" << "anna noon one" << "nnnnnnnnnnnn" << true;
    }

    // An edit whose text would run into other text of the page changes nothing and leaves no step: neither from
    // the keys nor as a command pushed by hand; the command says it was refused for want of room, and why.
    void refusedForSpace()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, start);
        QFETCH(QString, after);
        QFETCH(QString, keys);
        QFETCH(bool, onLine);
        Session s;
        QVERIFY(openForEdit(
            s, QStringLiteral("no-room-%1.pdf").arg(onLine ? QStringLiteral("line") : QStringLiteral("below")),
            {content}));
        EditCellItem *cell = nullptr;
        for (int i = 0; !cell && s.cell(0, i); ++i) {
            if (textOf(s.cell(0, i)->paragraph()).startsWith(start))
                cell = s.cell(0, i);
        }
        QVERIFY(cell);
        const QString was = textOf(cell->paragraph());
        const int index = int(was.indexOf(after) + after.size());
        cell->setInsertMode(cell->mapToParent(cell->contentRect().center()), true);
        QVERIFY(cell->inputWidget());
        cell->updateCaretIndex(index, -1);
        QUndoStack *stack = s.controller->undoStack().data();
        for (const QChar key : keys) {
            if (key == QLatin1Char('\r'))
                QTest::keyClick(cell->inputWidget(), Qt::Key_Return);
            else
                QTest::keyClicks(cell->inputWidget(), QString(key));
        }
        // What was taken (letters that closed up into the line) is all there is.
        const QString now = textOf(cell->paragraph());
        const int taken = int(now.size() - was.size());
        QVERIFY2(taken >= 0 && taken < keys.size(), qPrintable(now));
        QCOMPARE(now, QString(was).insert(index, keys.left(taken)));
        const int steps = stack->count();
        QCOMPARE(steps > 0, taken > 0);
        const QString key = keys.right(1);
        EditTextCommand *command = key == QLatin1String("\r")
                                       ? static_cast<EditTextCommand *>(new TextInsertReturnCommand(index + taken, cell))
                                       : new TextInsertCommand(index + taken, key, cell->getCaretProperty(index), cell);
        QVERIFY(command->refusedForSpace());
        QVERIFY(command->isObsolete());
        stack->push(command);
        QCOMPARE(stack->count(), steps);
        QCOMPARE(textOf(cell->paragraph()), now);
        {
            EngineLocker lock;
            QCOMPARE(cell->paragraph()->isModified(), taken > 0);
            QCOMPARE(cell->paragraph()->refusedOnLine(), onLine);
        }
        QVERIFY(!EditTextCommand::noRoomText(onLine).isEmpty());
        QVERIFY(EditTextCommand::noRoomText(true) != EditTextCommand::noRoomText(false));
    }

    void backspaceAtBoxStart_data()
    {
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("result");
        QTest::newRow("at the box's start") << 0 << "Alpha beta gamma P0";
        QTest::newRow("inside the text") << 5 << "Alph beta gamma P0";
    }

    // Backspace at the start of a box takes nothing (the text above is a box of its own) and says why, as the other
    // refusals do; one that takes a letter says nothing.
    void backspaceAtBoxStart()
    {
        QFETCH(int, caret);
        QFETCH(QString, result);
        Session s;
        EditCellItem *cell = typingCell(s, caret, -1);
        QVERIFY(cell);
        const int told = EditTextCommand::noRoomTold();
        QTest::keyClick(cell->inputWidget(), Qt::Key_Backspace);
        QCOMPARE(textOf(cell->paragraph()), result);
        const bool refused = caret == 0;
        QCOMPARE(s.controller->undoStack()->count(), refused ? 0 : 1);
        QCOMPARE(EditTextCommand::noRoomTold(), told + (refused ? 1 : 0));
    }

    // A size the line has no room for changes nothing and leaves no step; the panel, which showed the size given,
    // shows the selection's own size again, and the next step counts from there.
    void refusedSizeLeavesPanelAtText()
    {
        // A block just beside the second line and one close below: no room right, none to wrap into.
        Session s;
        QVERIFY(openForEdit(
            s, QStringLiteral("no-room-size.pdf"),
            {QByteArray("BT /F1 10 Tf 12 TL 72 700 Td (neon) Tj T* (anna noon one) Tj ET BT /F1 10 Tf 12 TL "
                        "147 700 Td (one) Tj T* (noon) Tj ET BT /F1 10 Tf 72 670 Td (one noon) Tj ET")}));
        EditPropView panel(s.controller);
        EditCellItem *cell = nullptr;
        for (int i = 0; !cell && s.cell(0, i); ++i) {
            if (textOf(s.cell(0, i)->paragraph()).startsWith(QStringLiteral("neon")))
                cell = s.cell(0, i);
        }
        QVERIFY(cell);
        cell->setInsertMode(cell->mapToParent(cell->contentRect().center()), true);
        cell->updateCaretIndex(0, int(textOf(cell->paragraph()).size()));
        QVERIFY(s.settled());
        const auto ownSize = [cell] { return QString::number(double(cell->getCaretProperty(0).fontSize)); };
        QLineEdit *field = panel.findChild<AdjustCombo *>(QStringLiteral("fontSizeComboBox"))->lineEdit();
        QCOMPARE(field->text(), QStringLiteral("10"));
        QUndoStack *stack = s.controller->undoStack().data();

        QTRY_VERIFY(!EditPropView::sizeEditGuarded());
        field->setText(QStringLiteral("16"));
        Q_EMIT field->editingFinished();
        QCOMPARE(stack->count(), 0);
        QCOMPARE(ownSize(), QStringLiteral("10"));
        QCOMPARE(field->text(), QStringLiteral("10"));

        panel.findChild<QPushButton *>(QStringLiteral("fontZoomInBtn"))->click();
        QCOMPARE(stack->count(), ownSize() == QLatin1String("10") ? 0 : 1);
        QCOMPARE(field->text(), ownSize());
    }

    void objectsTogether_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("heading"); // the 18-point paragraph's value afterwards
        QTest::addColumn<QString>("body");    // the 12-point one's
        QTest::addColumn<int>("before");      // of field: 1 the body has it, 2 the heading has it and the body's
                                              // first word
        QTest::newRow("a size step up") << "fontZoomInBtn" << "size" << "20" << "14" << 0;
        QTest::newRow("a size step down") << "fontZoomOutBtn" << "size" << "16" << "11" << 0;
        QTest::newRow("bold") << "boldBtn" << "bold" << "1" << "1" << 0;
        QTest::newRow("bold, the body bold already") << "boldBtn" << "bold" << "1" << "1" << 1;
        QTest::newRow("bold off, the body bold in part") << "boldBtn" << "bold" << "0" << "0" << 2;
        QTest::newRow("italic, the body italic already") << "italicBtn" << "italic" << "2" << "2" << 1;
        QTest::newRow("underline off, the body underlined in part") << "underlineBtn" << "underline" << "0" << "0" << 2;
        QTest::newRow("strikeout, the body struck already") << "strikeoutBtn" << "strikeout" << "2" << "2" << 1;
        QTest::newRow("centred") << "centerAlignBtn" << "align" << "1" << "1" << 0;
    }

    // Paragraphs selected together as objects: the panel shows the page's first one, not the paragraph edited
    // before; a panel change applies to each from its own format and is undone and redone as one step. A style
    // button gives every one the state it shows after the click, whatever each had.
    void objectsTogether()
    {
        QFETCH(QString, button);
        QFETCH(QString, field);
        QFETCH(QString, heading);
        QFETCH(QString, body);
        QFETCH(int, before);
        Session s;
        QVERIFY(
            openForEdit(s, QStringLiteral("sizes.pdf"),
                        {QByteArray("BT /F1 18 Tf 72 700 Td (Heading) Tj ET BT /F1 12 Tf 72 600 Td (Body text) Tj ET "
                                    "BT /F1 10 Tf 72 500 Td (Other words) Tj ET")}));
        EditPropView panel(s.controller);
        const auto find = [&s](const QString &start) -> EditCellItem * {
            for (int i = 0; s.cell(0, i); ++i) {
                if (textOf(s.cell(0, i)->paragraph()).startsWith(start))
                    return s.cell(0, i);
            }
            return nullptr;
        };
        EditCellItem *first = find(QStringLiteral("Heading"));
        EditCellItem *second = find(QStringLiteral("Body"));
        EditCellItem *other = find(QStringLiteral("Other"));
        QVERIFY(first && second && other);
        if (before) {
            EngineLocker lock;
            const auto give = [&field](IParagraph *paragraph, int end) {
                if (field == QLatin1String("bold"))
                    paragraph->setBold(0, end);
                else if (field == QLatin1String("italic"))
                    paragraph->setItalic(0, end);
                else if (field == QLatin1String("underline"))
                    paragraph->setUnderline(0, end);
                else
                    paragraph->setStrikeout(0, end);
            };
            if (before == 1) {
                give(second->paragraph(), int(second->paragraph()->getText(-1, -1).size()));
            } else {
                give(first->paragraph(), int(first->paragraph()->getText(-1, -1).size()));
                give(second->paragraph(), 4);
            }
        }
        QLineEdit *sizeField = panel.findChild<AdjustCombo *>(QStringLiteral("fontSizeComboBox"))->lineEdit();
        other->setInsertMode(other->mapToParent(other->contentRect().center()), true);
        QVERIFY(s.settled());
        QCOMPARE(sizeField->text(), QStringLiteral("10"));
        s.page(0)->cancelEditStatus();

        const QRectF area = (first->mapRectToParent(first->contentRect())
                             | second->mapRectToParent(second->contentRect())).adjusted(-2, -2, 2, 2);
        s.edit()->areaSelectItems(s.page(0), area.topLeft(), area.bottomRight());
        QVERIFY(first->isMoveCheck() && second->isMoveCheck() && !other->isMoveCheck());
        QVERIFY(s.settled());
        QCOMPARE(sizeField->text(), QStringLiteral("18"));

        const QString firstWas = stateOf(first->paragraph());
        const QString secondWas = stateOf(second->paragraph());
        QUndoStack *stack = s.controller->undoStack().data();
        panel.findChild<QPushButton *>(button)->click();
        const auto changed = [&] {
            return fieldOf(first->getCaretProperty(0), field) == heading
                && fieldOf(first->getCaretProperty(6), field) == heading
                && fieldOf(second->getCaretProperty(0), field) == body
                && fieldOf(second->getCaretProperty(8), field) == body;
        };
        QVERIFY(changed());
        QCOMPARE(stack->count(), 1);
        QCOMPARE(sizeField->text(), QString::number(double(first->getCaretProperty(0).fontSize)));
        stack->undo();
        QCOMPARE(stateOf(first->paragraph()), firstWas);
        QCOMPARE(stateOf(second->paragraph()), secondWas);
        stack->redo();
        QVERIFY(changed());
    }

    // One family picked for several paragraphs of which one has no room for it on its line: the others change, as
    // one step, and no refusal is told for a change that was made.
    void objectsTogetherPartlyRefused()
    {
        // A block just beside the first paragraph's second line, which grows much in a monospaced face, and one
        // close below it: no room right, none to wrap into. The lowest paragraph has room.
        Session s;
        QVERIFY(openForEdit(
            s, QStringLiteral("no-room-font.pdf"),
            {QByteArray("BT /F1 10 Tf 12 TL 72 700 Td (neon) Tj T* (iiiiiiiiiiiiii) Tj ET BT /F1 10 Tf 12 TL "
                        "147 700 Td (one) Tj T* (noon) Tj ET BT /F1 10 Tf 72 670 Td (one noon) Tj ET")}));
        EditPropView panel(s.controller);
        EditCellItem *cramped = nullptr;
        EditCellItem *roomy = nullptr;
        for (int i = 0; s.cell(0, i); ++i) {
            const QString text = textOf(s.cell(0, i)->paragraph());
            if (text.startsWith(QStringLiteral("neon")))
                cramped = s.cell(0, i);
            else if (text.startsWith(QStringLiteral("one noon")))
                roomy = s.cell(0, i);
        }
        QVERIFY(cramped && roomy);
        const QRectF area = (cramped->mapRectToParent(cramped->contentRect())
                             | roomy->mapRectToParent(roomy->contentRect())).adjusted(-2, -2, 2, 2);
        s.edit()->areaSelectItems(s.page(0), area.topLeft(), area.bottomRight());
        QVERIFY(s.settled());
        QCOMPARE(s.page(0)->getMoveCheckCellList().size(), 2);
        QVERIFY(cramped->isMoveCheck() && roomy->isMoveCheck());
        const QString crampedWas = stateOf(cramped->paragraph());
        const QString roomyWas = stateOf(roomy->paragraph());
        const int told = EditTextCommand::noRoomTold();
        auto *box = panel.findChild<AdjustCombo *>(QStringLiteral("fontComboBox"));
        {
            const QSignalBlocker blocker(box);
            box->addItems({QStringLiteral("DejaVu Sans Mono")});
            box->setCurrentIndex(-1);
        }
        box->setCurrentIndex(0);
        QCOMPARE(stateOf(cramped->paragraph()), crampedWas);
        QVERIFY(stateOf(roomy->paragraph()) != roomyWas);
        QCOMPARE(s.controller->undoStack()->count(), 1);
        QCOMPARE(EditTextCommand::noRoomTold(), told);
    }

    // With only a caret a family picked in the panel changes no text: the panel keeps it, the keys go back to the
    // text, and the letters typed next are written in it.
    void fontPickedAtCaretGoesOnWithTheKeys()
    {
        Session s;
        EditCellItem *cell = typingCell(s, 6, -1);
        QVERIFY(cell);
        EditPropView panel(s.controller, s.view->window());
        panel.show();
        s.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.view->window()));
        QVERIFY(s.settled());
        auto *box = panel.findChild<AdjustCombo *>(QStringLiteral("fontComboBox"));
        {
            const QSignalBlocker blocker(box);
            box->addItems({QStringLiteral("DejaVu Sans Mono")});
            box->setCurrentIndex(-1);
        }
        // The keys left the text for the panel, as they do for the open list.
        QLineEdit other(&panel);
        other.show();
        other.setFocus();
        QTRY_VERIFY(other.hasFocus());
        const QString was = textOf(cell->paragraph());
        box->setCurrentIndex(0);
        QCOMPARE(s.controller->undoStack()->count(), 0);
        QCOMPARE(textOf(cell->paragraph()), was);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(cell->inputWidget()));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("zz"));
        QVERIFY(s.settled());
        QCOMPARE(textOf(cell->paragraph()), QString(was).insert(6, QStringLiteral("zz")));
        QVERIFY2(cell->getCaretProperty(7).fontName.contains(QStringLiteral("Mono")),
                 qPrintable(cell->getCaretProperty(7).fontName));
    }

    void refusedForCharacters_data()
    {
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("moving");
        QTest::newRow("typed at the caret") << 5 << -1;
        QTest::newRow("typed over a selection") << 0 << 5;
    }

    // Text with a character that no font has (U+0378 is assigned to none) would lose it when written: the text an
    // input method commits changes nothing and leaves no step, and the command says which characters it was
    // refused for.
    void refusedForCharacters()
    {
        QFETCH(int, anchor);
        QFETCH(int, moving);
        Session s;
        EditCellItem *cell = typingCell(s, anchor, moving);
        QVERIFY(cell);
        const QString was = textOf(cell->paragraph());
        const QString typed = QStringLiteral("\u0378");
        QInputMethodEvent commit;
        commit.setCommitString(typed);
        QCoreApplication::sendEvent(cell->inputWidget(), &commit);
        QCOMPARE(textOf(cell->paragraph()), was);
        QUndoStack *stack = s.controller->undoStack().data();
        QCOMPARE(stack->count(), 0);
        EditTextCommand *command =
            moving < 0 ? new TextInsertCommand(anchor, typed, cell->getCaretProperty(anchor), cell)
                       : static_cast<EditTextCommand *>(new TextReplaceCommand(anchor, moving, typed, cell));
        QCOMPARE(command->refusedCharacters(), typed.toStdU32String());
        QVERIFY(command->isObsolete() && !command->refusedForSpace());
        stack->push(command);
        QCOMPARE(stack->count(), 0);
        QCOMPARE(textOf(cell->paragraph()), was);
        {
            EngineLocker lock;
            QVERIFY(!cell->paragraph()->isModified());
        }
        QVERIFY(unwritableCharactersText(typed.toStdU32String()).contains(QStringLiteral("U+0378")));
    }

    void undoRedoKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("undoFirst"); // the stack is undone once before the key
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("index");
        const int ctrl = int(Qt::ControlModifier);
        QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << ctrl << false << "Alphax beta gamma P0" << 1;
        QTest::newRow("Ctrl+Y") << int(Qt::Key_Y) << ctrl << true << "Alphaxy beta gamma P0" << 2;
        QTest::newRow("Ctrl+Shift+Z") << int(Qt::Key_Z) << int(Qt::ControlModifier | Qt::ShiftModifier) << true
                                      << "Alphaxy beta gamma P0" << 2;
    }

    // Undo and redo keys typed into a paragraph step the document's history once, as the toolbar does.
    void undoRedoKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, undoFirst);
        QFETCH(QString, result);
        QFETCH(int, index);
        Session s;
        EditCellItem *cell = typingCell(s, 5, -1);
        QVERIFY(cell);
        QTest::keyClicks(cell->inputWidget(), QStringLiteral("xy"));
        QUndoStack *stack = s.controller->undoStack().data();
        QCOMPARE(stack->count(), 2);
        QCOMPARE(textOf(cell->paragraph()), QStringLiteral("Alphaxy beta gamma P0"));
        if (undoFirst)
            stack->undo();
        QTest::keyClick(cell->inputWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(textOf(cell->paragraph()), result);
        QCOMPARE(stack->index(), index);
        QCOMPARE(stack->count(), 2);
    }

    void emptiedParagraphLetsGoOfPanel_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Delete") << int(Qt::Key_Delete) << int(Qt::NoModifier);
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier);
        QTest::newRow("Ctrl+X") << int(Qt::Key_X) << int(Qt::ControlModifier);
    }

    // A paragraph whose whole text is taken away hides and lets go of the panel: once undo shows it again, a format
    // the panel gives another paragraph changes that one alone, in one step.
    void emptiedParagraphLetsGoOfPanel()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Session s;
        EditCellItem *emptied = typingCell(s, 0, -1);
        QVERIFY(emptied);
        IParagraph *first = emptied->paragraph();
        const QString was = stateOf(first);
        QTest::keyClick(emptied->inputWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(emptied->inputWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(textOf(first), QString());
        QVERIFY(!emptied->isVisible());
        QUndoStack *stack = s.controller->undoStack().data();
        stack->undo();
        QCOMPARE(stateOf(first), was);
        QVERIFY(emptied->isVisible());

        EditCellItem *other = s.cell(0, 1);
        QVERIFY(other && other != emptied);
        other->setInsertMode(other->mapToParent(other->contentRect().center()), true);
        other->updateCaretIndex(0, 5);
        const QString otherWas = stateOf(other->paragraph());
        Q_EMIT s.controller->signalCenter()->editTextBoldChange();
        QCOMPARE(stack->index(), 1);
        QVERIFY(stateOf(other->paragraph()) != otherWas);
        QCOMPARE(stateOf(first), was);
    }

    // Typed text follows the panel, so the panel shows only the format of the cell being typed in: an undo that
    // reaches another paragraph leaves it at this cell's caret, and the next letter takes the format there.
    void undoElsewhereKeepsPanelAtCaret()
    {
        Session s;
        QVERIFY(s.openDocument(m_pdf, 1.0));
        s.controller->setMode(PDFModeEdit, EditContent);
        QVERIFY(s.settled());
        EditPropView panel(s.controller);
        SignalCenter *hub = s.controller->signalCenter().data();
        EditCellItem *other = s.cell(0, 0);
        EditCellItem *cell = s.cell(0, 1);
        QVERIFY(other && cell && other != cell);
        // Two steps in the other paragraph: the first outlives the undo of the second.
        other->setInsertMode(other->mapToParent(other->contentRect().center()), true);
        other->updateCaretIndex(0, 5);
        Q_EMIT hub->editFontSizeChange(20.0f);
        Q_EMIT hub->editTextBoldChange();
        QCOMPARE(s.controller->undoStack()->count(), 2);
        other->setEditCheck(false);
        cell->setInsertMode(cell->mapToParent(cell->contentRect().center()), true);
        cell->updateCaretIndex(5, -1);
        QVERIFY(s.settled());
        const TextProperty atCaret = cell->getCaretProperty(4);
        QVERIFY(atCaret.fontSize != 20.0f);
        s.controller->undoStack()->undo();
        QVERIFY(s.settled());
        QCOMPARE(other->getCaretProperty(0).fontSize, 20.0f);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_NumberSign, Qt::NoModifier, QStringLiteral("#"));
        QCoreApplication::sendEvent(cell->inputWidget(), &key);
        QCOMPARE(textOf(cell->paragraph()).mid(5, 1), QStringLiteral("#"));
        const TextProperty typed = cell->getCaretProperty(5);
        QCOMPARE(typed.fontSize, atCaret.fontSize);
        QCOMPARE(typed.style, atCaret.style);
        QCOMPARE(typed.fontName, atCaret.fontName);
    }

    void typingGoesOnInTypedFormat_data()
    {
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("moving");
        QTest::addColumn<QString>("keys"); // \b is a Backspace, \x7f a Delete
        QTest::newRow("over a selection") << 0 << 6 << "xyz";
        QTest::newRow("at a caret") << 6 << -1 << "xyz";
        QTest::newRow("over a selection, a letter taken back") << 0 << 6 << "xq\byz";
        QTest::newRow("after the selection went by Backspace") << 0 << 6 << "\bxyz";
        QTest::newRow("after the selection went by Delete") << 0 << 6 << "\x7fxyz";
    }

    // Letters typed one by one over a selection all take the selection's format, also after a Backspace took one
    // back or the selection went by Backspace or Delete first, and letters typed at a caret all take the panel's,
    // although the text after them has another.
    void typingGoesOnInTypedFormat()
    {
        QFETCH(int, anchor);
        QFETCH(int, moving);
        QFETCH(QString, keys);
        Session s;
        EditCellItem *cell = typingCell(s, 0, 6);
        QVERIFY(cell);
        EditPropView panel(s.controller);
        QUndoStack *stack = s.controller->undoStack().data();
        const quint32 green = 0xFF008000u;
        if (moving >= 0) {
            stack->push(new SetTextItalicCommand(0, 6, cell));
            stack->push(new SetFontColorCommand(0, 6, green, cell));
        }
        cell->updateCaretIndex(anchor, moving);
        QVERIFY(s.settled());
        if (moving < 0) {
            TextProperty shown = cell->getCaretProperty(anchor);
            shown.style = TextProperty::Italic;
            shown.color = green;
            Q_EMIT s.controller->signalCenter()->textPropertyFromItem(shown);
        }
        const TextProperty after = cell->getCaretProperty(6);
        QVERIFY(after.style != TextProperty::Italic && after.color != green);
        for (const QChar c : keys) {
            const bool back = c == QLatin1Char('\b');
            const bool del = c == QChar(0x7f);
            const int code = back  ? int(Qt::Key_Backspace)
                             : del ? int(Qt::Key_Delete)
                                   : int(Qt::Key_A + (c.unicode() - 'a'));
            QKeyEvent key(QEvent::KeyPress, code, Qt::NoModifier, back || del ? QString() : QString(c));
            QCoreApplication::sendEvent(cell->inputWidget(), &key);
            QVERIFY(s.settled());
        }
        const int first = moving >= 0 ? 0 : anchor;
        QCOMPARE(textOf(cell->paragraph()).mid(first, 3), QStringLiteral("xyz"));
        for (int i = first; i < first + 3; ++i) {
            const TextProperty typed = cell->getCaretProperty(i);
            QVERIFY2(typed.style == TextProperty::Italic && typed.color == green, qPrintable(QString::number(i)));
        }
        const TextProperty rest = cell->getCaretProperty(first + 3);
        QCOMPARE(rest.style, after.style);
        QCOMPARE(rest.color, after.color);
    }

    // Escape leaves the text state; committed input-method text takes the panel's
    // format, a composition alone changes nothing.
    void escapeAndInputMethod()
    {
        Session s;
        EditCellItem *cell = typingCell(s, 5, -1);
        QVERIFY(cell);
        connect(s.controller->signalCenter().data(), &SignalCenter::textPropertyFromPanel, this,
                [](TextProperty *p) {
                    p->fontName = QStringLiteral("DejaVu Sans");
                    p->fontSize = 20.0f;
                    p->color = 0xFF0000FFu;
                });
        QInputMethodEvent compose(QStringLiteral("e"), {});
        QCoreApplication::sendEvent(cell->inputWidget(), &compose);
        QCOMPARE(s.controller->undoStack()->count(), 0);
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("\u00e9"));
        QCoreApplication::sendEvent(cell->inputWidget(), &commit);
        QCOMPARE(textOf(cell->paragraph()), QStringLiteral("Alpha\u00e9 beta gamma P0"));
        const TextProperty typed = cell->getCaretProperty(5);
        QCOMPARE(typed.fontSize, 20.0f);
        QCOMPARE(typed.color, 0xFF0000FFu);

        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(cell->inputWidget(), &escape);
        QVERIFY(!cell->isEditCheck());
    }

    // The application menu's cut and copy reach only the cell being typed in, in the document the menu acts on: a
    // cell selected as an object and a background document keep their text.
    void menuReachesTextCellOnly()
    {
        Session front, back;
        QVERIFY(front.openDocument(m_pdf, 1.0));
        QVERIFY(back.openDocument(m_pdf, 1.0));
        for (Session *s : {&front, &back}) {
            s->controller->setMode(PDFModeEdit, EditContent);
            QVERIFY(s->settled());
            EditCellItem *cell = s->cell(0, 0);
            cell->setInsertMode(cell->mapToParent(cell->contentRect().center()), true);
            cell->updateCaretIndex(0, 5);
        }
        EditCellItem *object = front.cell(0, 1);
        object->setMoveCheck(true);
        const QString objectText = textOf(object->paragraph());
        macApplyMenu *menu = Singleton<macApplyMenu>::instance().get();
        menu->relayTo(front.view.data(), [menu] { Q_EMIT menu->macCutSig(false); });
        QCOMPARE(textOf(front.cell(0, 0)->paragraph()), QStringLiteral(" beta gamma P0"));
        QCOMPARE(textOf(object->paragraph()), objectText);
        QCOMPARE(textOf(back.cell(0, 0)->paragraph()), QStringLiteral("Alpha beta gamma P0"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Alpha"));

        back.cell(0, 0)->updateCaretIndex(6, 10);
        menu->relayTo(back.view.data(), [menu] { Q_EMIT menu->macCopySig(false); });
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("beta"));
    }

private:
    // The first cell of the text file opened in s in edit mode, taking typed text with the caret range given; null
    // when any of that fails.
    EditCellItem *typingCell(Session &s, int anchor, int moving)
    {
        if (!s.openDocument(m_pdf, 1.0))
            return nullptr;
        s.controller->setMode(PDFModeEdit, EditContent);
        EditCellItem *cell = s.settled() ? s.cell(0, 0) : nullptr;
        if (!cell)
            return nullptr;
        cell->setInsertMode(cell->mapToParent(cell->contentRect().center()), true);
        if (!cell->inputWidget())
            return nullptr;
        cell->updateCaretIndex(anchor, moving);
        return cell;
    }

    // A file of these page contents written under name and opened in s in edit mode, its paragraphs made.
    bool openForEdit(Session &s, const QString &name, const QList<QByteArray> &contents)
    {
        const QString pdf = PdfFixtures::writeContents(m_dir.path(), name, contents);
        if (pdf.isEmpty() || !s.openDocument(pdf, 1.0))
            return false;
        s.controller->setMode(PDFModeEdit, EditContent);
        return s.settled();
    }

    QTemporaryDir m_dir;
    QString m_pdf;
};

VYX_TEST_MAIN(tst_EditTextCommands)
#include "tst_edittextcommands.moc"
