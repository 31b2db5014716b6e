/*
 * Tests the check box of a dialog and the static call that makes an application the default for
 * PDF files. writeTool() puts a shell script into a temporary folder, setDefaultApplication() gets
 * its path as the tool to run, and the test reads back the arguments or the reported success. The
 * tests share that folder and its args.txt, so a test that expects no run has to delete the file
 * first.
 */
#include "support/testmain.h"
#include "widgets/defaultprogramdialog.h"

#include <QCheckBox>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The desktop's MIME tool is replaced by a script that records its arguments one per line.
class tst_DefaultProgramDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void bottomWidgetIsTheCheckBox();
    void runsToolWithFixedArguments();
    void refusesNamesThatAreNotEntries_data();
    void refusesNamesThatAreNotEntries();
    void reportsToolFailure();

private:
    QString writeTool(const QString &name, int exitCode);

    QTemporaryDir m_dir;
};

void tst_DefaultProgramDialog::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
}

QString tst_DefaultProgramDialog::writeTool(const QString &name, int exitCode)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // The quoted "$@" keeps an argument with spaces on one line, so a name split in two would show
    // as an extra line. The exit code is the caller's choice, to play a failing tool.
    file.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"%1\"\nexit %2\n")
                   .arg(m_dir.filePath(QStringLiteral("args.txt")))
                   .arg(exitCode)
                   .toUtf8());
    file.close();
    // The script can be started only with the execute permission, and closing it first makes sure
    // its text is written.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void tst_DefaultProgramDialog::bottomWidgetIsTheCheckBox()
{
    DefaultProgramDialog dialog;
    auto *box = qobject_cast<QCheckBox *>(dialog.DefBottomWidget());
    QVERIFY(box);
    QCOMPARE(box->objectName(), QStringLiteral("DlgDefaultBox"));
    QVERIFY(!dialog.isChecked());
    box->setChecked(true);
    QVERIFY(dialog.isChecked());
}

void tst_DefaultProgramDialog::runsToolWithFixedArguments()
{
    const QString tool = writeTool(QStringLiteral("xdg-mime"), 0);
    QVERIFY(DefaultProgramDialog::setDefaultApplication(QStringLiteral("corvandell-pdf.desktop"), tool));
    QFile args(m_dir.filePath(QStringLiteral("args.txt")));
    QVERIFY(args.open(QIODevice::ReadOnly));
    // Comparing the whole file also rules out additional arguments.
    QCOMPARE(QString::fromUtf8(args.readAll()), QStringLiteral("default\ncorvandell-pdf.desktop\napplication/pdf\n"));
}

void tst_DefaultProgramDialog::refusesNamesThatAreNotEntries_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("folder") << "../x.desktop";
    QTest::newRow("shell text") << "a.desktop; rm -rf ~";
    // The suffix is right here, but a tool would take a leading dash for an option.
    QTest::newRow("option") << "--help.desktop";
    QTest::newRow("no suffix") << "corvandell-pdf";
    QTest::newRow("empty") << "";
}

void tst_DefaultProgramDialog::refusesNamesThatAreNotEntries()
{
    QFETCH(QString, name);
    // An args.txt left by an earlier test would look like a run of the tool.
    QFile::remove(m_dir.filePath(QStringLiteral("args.txt")));
    const QString tool = writeTool(QStringLiteral("xdg-mime"), 0);
    QVERIFY(!DefaultProgramDialog::setDefaultApplication(name, tool));
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("args.txt"))));
}

void tst_DefaultProgramDialog::reportsToolFailure()
{
    // The script runs and ends with code 3: starting the tool is not enough for success.
    QVERIFY(!DefaultProgramDialog::setDefaultApplication(QStringLiteral("corvandell-pdf.desktop"),
                                                         writeTool(QStringLiteral("failing"), 3)));
    // Nothing exists at this path, so here the tool cannot even start.
    QVERIFY(!DefaultProgramDialog::setDefaultApplication(QStringLiteral("corvandell-pdf.desktop"),
                                                         m_dir.filePath(QStringLiteral("missing-tool"))));
}

VYX_TEST_MAIN(tst_DefaultProgramDialog)
#include "tst_defaultprogramdialog.moc"
