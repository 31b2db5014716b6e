// The program's style sheet, applied as the program applies it, looked at in rendered pictures.
#include "support/testenv.h"
#include "view/menustyle.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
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
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    int level = 255;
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

template <typename Button>
Grab buttonIn(const QString &parentName, const QString &name)
{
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
        return button->grab().toImage();
    };
}

Grab menuItem(bool menuStyle)
{
    return [menuStyle](bool enabled) {
        QMenu menu;
        if (menuStyle) {
            auto *style = new MenuStyle;
            style->setParent(&menu);
            menu.setStyle(style);
        }
        QAction *action = menu.addAction(QStringLiteral("Save"));
        action->setEnabled(enabled);
        menu.popup(QPoint(0, 0));
        const QImage picture = menu.grab(menu.actionGeometry(action)).toImage();
        menu.close();
        return picture;
    };
}

Grab menuBarItem()
{
    return [](bool enabled) {
        QWidget window;
        auto *bar = new QMenuBar(&window);
        bar->setObjectName(QStringLiteral("MainMenuBar"));
        bar->setNativeMenuBar(false);
        QMenu *menu = bar->addMenu(QStringLiteral("Save"));
        menu->menuAction()->setEnabled(enabled);
        window.show();
        bar->adjustSize();
        return bar->grab(bar->actionGeometry(menu->menuAction())).toImage();
    };
}

} // namespace

Q_DECLARE_METATYPE(Grab)

class tst_StyleSheet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(QResource::registerResource(testenv::appBinDir() + QStringLiteral("/res/generalres.rcc")));
        QFile qss(QStringLiteral(":/qss/zozazirov.qss"));
        QVERIFY(qss.open(QIODevice::ReadOnly | QIODevice::Text));
        qApp->setStyleSheet(QString::fromUtf8(qss.readAll()));
    }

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
        QVERIFY2(off - on >= 40, qPrintable(QStringLiteral("darkest grey %1 enabled, %2 disabled").arg(on).arg(off)));
    }
};

QTEST_MAIN(tst_StyleSheet)
#include "tst_stylesheet.moc"
