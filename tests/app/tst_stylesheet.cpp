// The program's style sheet, applied as the program applies it, looked at in rendered pictures.
#include "document/passworddialogwidget.h"
#include "support/focusmark.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "view/menustyle.h"
#include "view/springbar.h"
#include "widgets/basedialog.h"
#include "widgets/checkpermissionwidget.h"
#include "widgets/dialogmgr.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QResource>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The darkest grey level of the picture: the text of a control drawn in the style's text colour.
int darkest(const QImage &image)
{
    // Parts the control leaves transparent show the white of the program's panels.
    QImage flat(image.size(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it is filled before anything is drawn over it.
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    // Starts at white, the lightest level, so a blank picture gives 255 and each darker pixel can
    // only lower it.
    int level = 255;
    // One byte per pixel lets a row be read as plain bytes. Rows may be padded, so each is fetched
    // by its own scan line and read only up to the width.
    const QImage grey = flat.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            level = qMin(level, int(row[x]));
    }
    return level;
}

// A control that shows the text "Save", made enabled or disabled, and its picture.
using Grab = std::function<QImage(bool enabled)>;

// Returns a function that builds the button anew at each call, so the enabled and the disabled
// picture share no widget state. The parent carries an object name too, because a rule of the
// sheet may select a button by the container it lies in.
template <typename Button>
Grab buttonIn(const QString &parentName, const QString &name)
{
    // The names are captured by value: the function is stored in a test row and runs long after
    // the arguments of this call are gone.
    return [parentName, name](bool enabled) {
        QWidget parent;
        parent.setObjectName(parentName);
        auto *layout = new QHBoxLayout(&parent);
        auto *button = new Button(&parent);
        button->setObjectName(name);
        button->setText(QStringLiteral("Save"));
        button->setEnabled(enabled);
        layout->addWidget(button);
        parent.show();
        // The picture is a copy of its own, so it outlives the parent and the button, which are
        // destroyed on return.
        return button->grab().toImage();
    };
}

// A button that shows only the picture its style gives it.
Grab pictureButton(const QString &name)
{
    // With no text set, the darkest level measured later is that of the picture or the button's
    // frame. The fixed size keeps the button from shrinking or growing with its content.
    return [name](bool enabled) {
        QWidget parent;
        auto *layout = new QHBoxLayout(&parent);
        auto *button = new QPushButton(&parent);
        button->setObjectName(name);
        button->setFixedSize(24, 24);
        button->setEnabled(enabled);
        layout->addWidget(button);
        parent.show();
        return button->grab().toImage();
    };
}

// Pictures one entry of a pop-up menu, drawn either with the application's style or with a
// MenuStyle set on the menu itself.
Grab menuItem(bool menuStyle)
{
    return [menuStyle](bool enabled) {
        QMenu menu;
        if (menuStyle) {
            auto *style = new MenuStyle;
            // A widget does not take ownership of the style set on it, so the menu is made its
            // parent and deletes it.
            style->setParent(&menu);
            menu.setStyle(style);
        }
        QAction *action = menu.addAction(QStringLiteral("Save"));
        action->setEnabled(enabled);
        // Unlike exec(), popup() returns at once, and showing the menu lays out its entries, so
        // that the geometry asked for next is valid.
        menu.popup(QPoint(0, 0));
        // Only the rectangle of the entry is taken, so the menu's outer frame cannot pass for dark
        // text.
        const QImage picture = menu.grab(menu.actionGeometry(action)).toImage();
        menu.close();
        return picture;
    };
}

// Pictures one entry of the menu bar. The entry is drawn from the action of its menu, so that
// action is the one enabled or disabled.
Grab menuBarItem()
{
    return [](bool enabled) {
        QWidget window;
        auto *bar = new QMenuBar(&window);
        bar->setObjectName(QStringLiteral("MainMenuBar"));
        // A native bar would be drawn by the desktop outside this window, and there would be
        // nothing to grab.
        bar->setNativeMenuBar(false);
        QMenu *menu = bar->addMenu(QStringLiteral("Save"));
        menu->menuAction()->setEnabled(enabled);
        window.show();
        // No layout manages the bar, so it is sized to its content here, before the entry's place
        // is asked for.
        bar->adjustSize();
        return bar->grab(bar->actionGeometry(menu->menuAction())).toImage();
    };
}

using MakeContent = std::function<QSharedPointer<AbsDialogWidget>()>;

} // namespace

// Needed for a test data column to hold the type: the rows store functions, and the widgets are
// made only when the test runs.
Q_DECLARE_METATYPE(Grab)
Q_DECLARE_METATYPE(MakeContent)

class tst_StyleSheet : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests. The resource file is registered before the sheet is opened by
    // its resource path, and the sheet is set on the application, so it reaches the widgets the
    // later tests make.
    void initTestCase()
    {
        QVERIFY(QResource::registerResource(testenv::appBinDir() + QStringLiteral("/res/generalres.rcc")));
        QFile qss(QStringLiteral(":/qss/zozazirov.qss"));
        QVERIFY(qss.open(QIODevice::ReadOnly | QIODevice::Text));
        qApp->setStyleSheet(QString::fromUtf8(qss.readAll()));
    }

    // Each row holds a function that makes its control on demand; the test calls it once enabled
    // and once disabled.
    void disabledControlsLookDisabled_data()
    {
        QTest::addColumn<Grab>("grab");
        QTest::newRow("menu item") << menuItem(false);
        QTest::newRow("menu item of a small pop-up menu") << menuItem(true);
        QTest::newRow("menu bar entry") << menuBarItem();
        QTest::newRow("push button") << buttonIn<QPushButton>(QString(), QString());
        QTest::newRow("dialog button") << buttonIn<QPushButton>(QStringLiteral("BottomDlg"), QString());
        QTest::newRow("bordered button") << buttonIn<QPushButton>(QString(), QStringLiteral("borderBtn"));
        QTest::newRow("filled button") << buttonIn<QPushButton>(QString(), QStringLiteral("fillBtn"));
        QTest::newRow("tool button") << buttonIn<QToolButton>(QString(), QString());
        QTest::newRow("ribbon control") << buttonIn<QToolButton>(QString(), QStringLiteral("RibbonControl"));
        QTest::newRow("ribbon right button") << buttonIn<QToolButton>(QString(), QStringLiteral("RibbonRightButton"));
        QTest::newRow("cloud folder Back") << pictureButton(QStringLiteral("previousDirBtn"));
    }

    void disabledControlsLookDisabled()
    {
        QFETCH(Grab, grab);
        const QImage enabled = grab(true);
        const QImage disabled = grab(false);
        QVERIFY(!enabled.isNull() && !disabled.isNull());
        // The text of a disabled control is clearly lighter than that of an enabled one.
        const int on = darkest(enabled);
        const int off = darkest(disabled);
        // A higher level is lighter. Text at 50 when enabled must be at 90 or more when disabled:
        // 90 - 50 = 40 passes, 89 fails.
        QVERIFY2(off - on >= 40, qPrintable(QStringLiteral("darkest grey %1 enabled, %2 disabled").arg(on).arg(off)));
    }

    void focusedDialogButtonsShowAMark_data()
    {
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("tool");
        QTest::newRow("dialog row button") << "BottomDlg" << "No" << false;
        QTest::newRow("dialog row Yes") << "BottomDlg" << "Yes" << false;
        QTest::newRow("dialog row OK") << "BottomDlg" << "OK" << false;
        QTest::newRow("bordered button") << QString() << "borderBtn" << false;
        QTest::newRow("filled button") << QString() << "fillBtn" << false;
    }

    // Tab moves the keyboard through a dialog's buttons; the one that takes Return and Space must be seen.
    void focusedDialogButtonsShowAMark()
    {
        QFETCH(QString, parentName);
        QFETCH(QString, name);
        QFETCH(bool, tool);
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        auto *parent = new QWidget(&window);
        parent->setObjectName(parentName);
        auto *row = new QHBoxLayout(parent);
        // Both branches are cast to the common base, since the conditional operator finds no
        // shared type for two unrelated pointer classes.
        QAbstractButton *button = tool ? static_cast<QAbstractButton *>(new QToolButton(parent))
                                       : static_cast<QAbstractButton *>(new QPushButton(parent));
        button->setObjectName(name);
        button->setText(QStringLiteral("Save"));
        button->setFixedSize(88, 32);
        row->addWidget(button);
        auto *other = new QPushButton(QStringLiteral("Other"), &window);
        layout->addWidget(parent);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The focus is parked on the other button first, so that the tested one starts without it
        // and the count compares two different states. Widgets hold the focus only in an active
        // window, hence the wait before.
        other->setFocus(Qt::TabFocusReason);
        QVERIFY(other->hasFocus());
        const int changed = pixelsChangedByFocus(button);
        // At least a ring one pixel wide round the button changes clearly.
        QVERIFY2(changed >= 2 * (button->width() + button->height()) - 8, qPrintable(QString::number(changed)));
    }

    // Buttons without a text of their own get their picture from the style sheet.
    void iconOnlyButtonsShowTheirPicture_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("ink");
        QTest::newRow("batch row's unlock button") << QStringLiteral("ConvStUnlock") << QColor(0x2f, 0x7c, 0xf6);
    }

    // Looks for at least one pixel near the expected ink. The icon check comes first: nothing here
    // sets an icon, so one that is not null came from the style.
    void iconOnlyButtonsShowTheirPicture()
    {
        QFETCH(QString, name);
        QFETCH(QColor, ink);
        QWidget window;
        auto *button = new QPushButton(&window);
        button->setObjectName(name);
        button->setFixedSize(76, 24);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!button->icon().isNull());
        const QImage picture = button->grab().toImage();
        bool found = false;
        for (int y = 0; y < picture.height() && !found; ++y)
            for (int x = 0; x < picture.width() && !found; ++x) {
                const QColor c = picture.pixelColor(x, y);
                // Edges are blended with the background, so each channel may differ by up to 23.
                // For the red value 0x2f, which is 47, that accepts 24 to 70.
                found = qAbs(c.red() - ink.red()) < 24 && qAbs(c.green() - ink.green()) < 24 &&
                        qAbs(c.blue() - ink.blue()) < 24;
            }
        QVERIFY2(found, "the picture's colour is not drawn");
    }

    // The bar lies over the page view: the pages scrolled under it must not show through.
    void noticeBarHidesThePageBelow()
    {
        QWidget page;
        page.setObjectName(QStringLiteral("pageBelow"));
        // The selector names this one widget, so the red is not passed on to the bar, which is its
        // child and would otherwise be painted red as well.
        page.setStyleSheet(QStringLiteral("QWidget#pageBelow { background: #ff0000; }"));
        page.resize(900, 60);
        auto *bar = new SpringBar(QSharedPointer<DocBusinessController>(), &page);
        // The bar covers the rows 0 to 35 of a page 60 high, leaving a strip of bare page below it
        // to compare with.
        bar->setGeometry(0, 0, 900, 36);
        bar->showSpringBar(SpringRestricted);
        page.show();
        const QImage picture = page.grab().toImage();
        // Beside the buttons, in the spacer between the message and them, and below the bar.
        const QPoint spacer = bar->actionButton()->mapTo(&page, QPoint(-8, bar->actionButton()->height() / 2));
        QVERIFY2(picture.pixelColor(spacer) != QColor(Qt::red), "the page shows through the bar");
        // The counter-check: the page really is painted red at row 50, so the missing red in the
        // bar means that the bar covers it.
        QCOMPARE(picture.pixelColor(QPoint(450, 50)), QColor(Qt::red));
    }

    void dialogBorderSurroundsTheButtonRow_data()
    {
        QTest::addColumn<MakeContent>("make");
        QTest::addColumn<int>("buttons");
        const int okCancel = DialogDef::DIALOG_BTN_OK | DialogDef::DIALOG_BTN_CANCEL | DialogDef::DIALOG_BTN_CLOSE;
        QTest::newRow("message box") << MakeContent([] {
            return QSharedPointer<AbsDialogWidget>(DialogMgr::CreateTextDlg(
                QStringLiteral("Open Failed!"), QStringLiteral("The file cannot be read."), QString(),
                TextDialogWidget::TXT_DLG_ERROR));
        }) << 0x300;
        QTest::newRow("open password prompt") << MakeContent([] {
            return QSharedPointer<AbsDialogWidget>(new PasswordDialogWidget(QStringLiteral("a.pdf"), QString()));
        }) << okCancel;
        QTest::newRow("permission password prompt") << MakeContent([] {
            return QSharedPointer<AbsDialogWidget>(
                new CheckPermissionWidget(QStringLiteral("a.pdf"), QStringLiteral("print")));
        }) << okCancel;
    }

    // Shows the dialog in its real frame, takes one picture and samples single pixels on the
    // outermost rows and columns. The points beside and below the buttons matter most, as a row
    // widget that fills the full width would paint over the border there.
    void dialogBorderSurroundsTheButtonRow()
    {
        QFETCH(MakeContent, make);
        QFETCH(int, buttons);
        const QSharedPointer<AbsDialogWidget> content = make();
        DialogMgr::DialogShow(content, buttons);
        BaseDialog *frame = DialogMgr::dialogFrame(content->GetDialogID());
        QVERIFY(frame);
        const QImage picture = frame->grab().toImage();
        // Hidden as soon as the picture is taken, because a failing check below returns from the
        // test at once and would leave the dialog open for the next row.
        DialogMgr::DialogHide(content);
        const QColor border(0xd9, 0xdd, 0xe3);
        const int w = picture.width();
        const int h = picture.height();
        const QPushButton *ok = frame->button(DialogDef::DIALOG_BTN_OK);
        QVERIFY(ok);
        // The middle of the OK button in the frame's coordinates, so the samples left and right
        // lie level with the button row whatever the height of the content.
        const int rowY = ok->mapTo(frame, QPoint(0, ok->height() / 2)).y();
        const int titleY = frame->titleLabel()->height() / 2;
        const struct
        {
            const char *where;
            QPoint at;
        } edges[] = {
            {"left of the button row", QPoint(0, rowY)},
            {"right of the button row", QPoint(w - 1, rowY)},
            {"below the buttons", QPoint(ok->mapTo(frame, QPoint(0, 0)).x(), h - 1)},
            {"bottom left corner", QPoint(0, h - 1)},
            {"left of the title", QPoint(0, titleY)},
            {"right of the title", QPoint(w - 1, titleY)},
            {"above the title", QPoint(w / 2, 0)},
        };
        // The colour must match exactly, with no tolerance: the border is a plain line, and a
        // blended pixel would already mean that something covers it.
        for (const auto &edge : edges)
            QVERIFY2(picture.pixelColor(edge.at) == border,
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(edge.where),
                                                             picture.pixelColor(edge.at).name())));
    }
};

VYX_TEST_MAIN(tst_StyleSheet)
#include "tst_stylesheet.moc"
