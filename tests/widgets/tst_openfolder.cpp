/*
 * Checks what openContainingFolder() returns, which folder it passes on and what it tells the user
 * when that fails. A FolderOpens object plays the file manager and records the folders; without it
 * the platform's own refusal is used. The call may block in a message box, so a repeating timer
 * notes the text of each visible box and presses its OK button while the call is running.
 */
#include "support/folderopens.h"
#include "support/testmain.h"
#include "widgets/messagedialog.h"
#include "widgets/openfolder.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

class tst_OpenFolder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void tellsWhatCouldNotBeOpened_data();
    void tellsWhatCouldNotBeOpened();
};

void tst_OpenFolder::tellsWhatCouldNotBeOpened_data()
{
    QTest::addColumn<bool>("fileManager");
    QTest::addColumn<bool>("folderGone");
    QTest::addColumn<bool>("askedFor");
    QTest::addColumn<QString>("message"); // empty: no box
    QTest::newRow("opens") << true << false << true << "";
    QTest::newRow("folder gone") << true << true << true << "could not be opened: it no longer exists.";
    // The offscreen platform starts no file manager: openUrl fails as on a desktop without a handler.
    QTest::newRow("no file manager") << false << false << true
                                     << "could not be opened: no file manager could be started.";
    // After a conversion nobody asked: a box at the end of every run would only be in the way.
    QTest::newRow("not asked for, no file manager") << false << false << false << "";
}

void tst_OpenFolder::tellsWhatCouldNotBeOpened()
{
    QFETCH(bool, fileManager);
    QFETCH(bool, folderGone);
    QFETCH(bool, askedFor);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder));
    // The file itself is never created; just its folder decides whether opening works.
    const QString file = folder + QStringLiteral("/report.docx");
    if (folderGone)
        QVERIFY(QDir(folder).removeRecursively());
    // Without one the offscreen platform's own answer stands: no file manager.
    std::optional<FolderOpens> manager;
    // Must be in place before the call under test, and goes away with the slot, so the next row
    // starts without it.
    if (fileManager)
        manager.emplace();

    QStringList boxes;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&boxes] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<MessageDialog *>(widget);
            if (box && box->isVisible()) {
                // The text is read before the click, because the click ends the box.
                boxes << box->tipLabel()->text();
                box->confirmButton()->click();
            }
        }
    });
    poll.start(5);

    // Success takes both a file manager and an existing folder. When a box appears, the call
    // returns after the timer has closed it, so the list of boxes is complete by the checks below.
    QCOMPARE(openContainingFolder(file, askedFor), fileManager && !folderGone);
    if (!askedFor) {
        QCOMPARE(boxes, QStringList());
    } else if (message.isEmpty()) {
        // Asked for and without a message is the "opens" row alone, which has a manager, so
        // dereferencing it is valid.
        QCOMPARE(boxes, QStringList());
        QCOMPARE(manager->folders, QStringList{folder});
    } else {
        QCOMPARE(boxes.size(), 1);
        // The box names the folder with the platform's separators and ends with the reason.
        QVERIFY2(boxes.first().contains(QDir::toNativeSeparators(folder)), qPrintable(boxes.first()));
        QVERIFY2(boxes.first().endsWith(message), qPrintable(boxes.first()));
        // With the folder gone, the manager must not even have been asked.
        if (manager)
            QCOMPARE(manager->folders, QStringList());
    }
}

VYX_TEST_MAIN(tst_OpenFolder)
#include "tst_openfolder.moc"
