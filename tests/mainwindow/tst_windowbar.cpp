/*
 * Checks a window bar against a plain host widget: the host's title and window state have to reach
 * the widgets placed in the bar, and clicks on those widgets have to come back out as request
 * signals. A recording subclass counts the title and icon hooks, while solid-colour icons let one
 * pixel tell which icon a button shows. The window button is tested by itself, for its choice of
 * icon and its double click. Each test builds its own widgets, so none depends on another having
 * run.
 */
#include "mainwindow/windowbar.h"
#include "mainwindow/windowbutton.h"
#include "support/testmain.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {
QIcon colourIcon(const QColor &colour)
{
    QPixmap pixmap(8, 8);
    pixmap.fill(colour);
    return QIcon(pixmap);
}
QColor shownColour(const QAbstractButton &button)
{
    // Pixel (4, 4) lies well inside the 8 by 8 fill. The pixmap is asked for in normal mode even
    // when the button is disabled, so Qt's greying does not alter the colour.
    return button.icon().pixmap(8, 8).toImage().pixelColor(4, 4);
}

// A bar subclass that records the hook calls.
class RecordingBar : public QWK::WindowBar
{
public:
    using QWK::WindowBar::WindowBar;
    QStringList titles;
    int icons = 0;

protected:
    // The base version is not called, yet the title test still expects the label to change, so the
    // label's text must not depend on this hook.
    void titleChanged(const QString &title) override { titles.append(title); }
    void iconChanged(const QIcon &) override { ++icons; }
};
} // namespace

class tst_WindowBar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void newBarHasSixEmptySlots()
    {
        QWK::WindowBar bar;
        // Empty slots still count as layout items, which keeps indexes fixed: later tests look for
        // the title at 2 and the close button at 5.
        QCOMPARE(bar.layout()->count(), 6);
        QVERIFY(!bar.menuBar() && !bar.titleLabel() && !bar.iconButton());
        QVERIFY(!bar.minButton() && !bar.maxButton() && !bar.closeButton());
    }

    void titleFollowsTheHost()
    {
        QWidget host;
        host.setWindowTitle(QStringLiteral("first"));
        RecordingBar bar(&host);
        bar.setHostWidget(&host);
        auto *label = new QLabel;
        bar.setTitleLabel(label);
        // The title was set before the label came, so no later change event brings it; installing
        // the label must copy it.
        QCOMPARE(label->text(), QStringLiteral("first"));
        QCOMPARE(bar.layout()->itemAt(2)->widget(), label);
        host.setWindowTitle(QStringLiteral("second"));
        QCOMPARE(label->text(), QStringLiteral("second"));
        // Neither attaching the host nor installing the label counts as a title change, so "first"
        // is absent.
        QCOMPARE(bar.titles, QStringList{QStringLiteral("second")});
        bar.setTitleFollowWindow(false);
        host.setWindowTitle(QStringLiteral("third"));
        QCOMPARE(label->text(), QStringLiteral("second"));

        // The icon does not follow by default.
        auto *icon = new QPushButton;
        bar.setIconButton(icon);
        host.setWindowIcon(colourIcon(Qt::red));
        QCOMPARE(bar.icons, 0);
        QVERIFY(icon->icon().isNull());
    }

    void maximiseButtonFollowsTheHostState()
    {
        // The host is never shown; Qt sends the state change event to hidden widgets too.
        QWidget host;
        QWK::WindowBar bar(&host);
        bar.setHostWidget(&host);
        host.setWindowState(Qt::WindowMaximized); // no button yet: nothing happens
        auto *max = new QPushButton;
        // Qt ignores setChecked() on a button that is not checkable, so isChecked() would stay
        // false throughout.
        max->setCheckable(true);
        bar.setMaxButton(max);
        host.setWindowState(Qt::WindowNoState);
        QVERIFY(!max->isChecked());
        host.setWindowState(Qt::WindowMaximized);
        QVERIFY(max->isChecked());
        host.setWindowState(Qt::WindowNoState);
        QVERIFY(!max->isChecked());
    }

    void replacingAndTakingTheCloseButton()
    {
        QWK::WindowBar bar;
        QSignalSpy closeRequested(&bar, &QWK::WindowBar::closeRequested);
        // QPointer turns null when the button is destroyed, so its lifetime can be watched without
        // touching freed memory.
        QPointer<QPushButton> first = new QPushButton;
        bar.setCloseButton(first);
        first->click();
        QCOMPARE(closeRequested.count(), 1);

        auto *second = new QPushButton;
        bar.setCloseButton(second);
        QVERIFY(first);
        first->click();
        QCOMPARE(closeRequested.count(), 1);
        // Deferred deletion needs the event loop, which QTRY_VERIFY runs while it waits.
        QTRY_VERIFY(!first); // deleted later

        QAbstractButton *taken = bar.takeCloseButton();
        QCOMPARE(taken, second);
        QVERIFY(!bar.closeButton());
        QCOMPARE(bar.layout()->count(), 6);
        // Taking the button empties its slot but keeps it, so the count stays 6.
        QCOMPARE(bar.layout()->itemAt(5)->widget(), nullptr);
        taken->click();
        QCOMPARE(closeRequested.count(), 1);
        // A taken button is the caller's to delete.
        delete taken;

        QSignalSpy maximize(&bar, &QWK::WindowBar::maximizeRequested);
        auto *max = new QPushButton;
        max->setCheckable(true);
        bar.setMaxButton(max);
        max->click();
        QCOMPARE(maximize.count(), 1);
        // click() toggles a checkable button before it reports the click, so an unchecked button
        // asks for true.
        QCOMPARE(maximize.at(0).at(0).toBool(), true);
    }

    void buttonIconFollowsItsState()
    {
        QWK::WindowButton button;
        button.setCheckable(true);
        button.setIconNormal(colourIcon(Qt::red));
        QCOMPARE(shownColour(button), QColor(Qt::red));
        button.setChecked(true);
        QCOMPARE(shownColour(button), QColor(Qt::red)); // no checked icon: the normal one stays
        button.setIconChecked(colourIcon(Qt::green));
        QCOMPARE(shownColour(button), QColor(Qt::green));
        button.setChecked(false);
        QCOMPARE(shownColour(button), QColor(Qt::red));

        button.setIconDisabled(colourIcon(Qt::blue));
        button.setEnabled(false);
        QCOMPARE(shownColour(button), QColor(Qt::red)); // only the next change chooses again
        button.setChecked(true);
        // The button is both checked and disabled here, with an icon for each: the disabled one
        // wins over green.
        QCOMPARE(shownColour(button), QColor(Qt::blue));
    }

    void doubleClickWithTheLeftButtonOnly()
    {
        QWK::WindowButton button;
        button.resize(40, 40);
        button.show();
        QSignalSpy doubled(&button, &QWK::WindowButton::doubleClicked);
        QTest::mouseDClick(&button, Qt::RightButton);
        QCOMPARE(doubled.count(), 0);
        QTest::mouseDClick(&button, Qt::LeftButton);
        // The press and release events around the double click must not add a second signal.
        QCOMPARE(doubled.count(), 1);
    }
};

VYX_TEST_MAIN(tst_WindowBar)
#include "tst_windowbar.moc"
