/*
 * Checks how UndoCommand passes the redo and undo calls of a QUndoStack on to its onRedo and
 * onUndo hooks. A subclass logs each hook in a string list, which the slots compare after the
 * calls. QUndoStack::push calls redo() itself, and execOnPush decides whether that first call
 * reaches the hook.
 */
#include "app/undocommand.h"
#include "support/testmain.h"

#include <QUndoStack>
#include <QtTest>

namespace {

class CountingCommand : public UndoCommand
{
public:
    CountingCommand(bool execOnPush, QStringList *log) : UndoCommand(execOnPush), m_log(log) {}
    void onRedo() override { m_log->append(QStringLiteral("redo")); }
    void onUndo() override { m_log->append(QStringLiteral("undo")); }

private:
    // Borrowed, not owned: the list must outlive the command, so the tests declare it before the
    // stack or the command.
    QStringList *m_log;
};

} // namespace

class tst_UndoCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pushUndoRedo_data()
    {
        QTest::addColumn<bool>("execOnPush");
        QTest::addColumn<QStringList>("afterPush");
        QTest::addColumn<QStringList>("afterUndoRedo");
        QTest::newRow("applies at push") << true << QStringList{"redo"} << QStringList{"redo", "undo", "redo"};
        // The redo made by push is swallowed once; the redo after an undo must come through.
        QTest::newRow("already applied") << false << QStringList{} << QStringList{"undo", "redo"};
    }

    void pushUndoRedo()
    {
        QFETCH(bool, execOnPush);
        QFETCH(QStringList, afterPush);
        QFETCH(QStringList, afterUndoRedo);
        QStringList log;
        QUndoStack stack;
        stack.push(new CountingCommand(execOnPush, &log));
        QCOMPARE(log, afterPush);
        stack.undo();
        stack.redo();
        QCOMPARE(log, afterUndoRedo);
    }

    void undoBeforeAnyRedoStillReverts()
    {
        QStringList log;
        CountingCommand command(false, &log);
        command.undo();
        QCOMPARE(log, QStringList{"undo"});
    }
};

VYX_TEST_MAIN(tst_UndoCommand)
#include "tst_undocommand.moc"
