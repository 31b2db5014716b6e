// The main-window registry of Framework, and the document host through which the controllers reach the windows.
// Defined beside the windows they hold: the application layer keeps them as plain widgets.
#include "annotation/modemanagers.h"
#include "annotation/textboxitems.h"
#include "annotation/markupitems.h"
#include "panels/search/searchmodemanager.h"
#include "pages/cropmodemanager.h"
#include "editing/editmodemanager.h"
#include "app/framework.h"
#include "app/singleton.h"
#include "convert/convertinstance.h"
#include "convert/converttool.h"
#include "convert/print/printdocument.h"
#include "document/compatibleprint.h"
#include "document/documenthost.h"
#include "mainwindow/mainwindow.h"
#include "view/documentview.h"

namespace {

// Holds no state and looks up the active window at each call, so one object serves all windows.
// With no active window the dialog parent is null and closing the loading widget does nothing.
class MainWindowDocumentHost : public DocumentHost
{
public:
    QWidget *dialogParent() const override { return Singleton<Framework>::instance()->activeMainWindow(); }
    void closeLoadingWidget() override
    {
        if (MainWindow *window = Singleton<Framework>::instance()->activeMainWindow())
            window->closeLoadingWidget();
    }
    bool isFileOpen(const QString &path) const override { return MainWindow::isPathOpen(path); }
};

} // namespace

void MainWindow::registerDocumentHost()
{
    // Static because setHost is given its address: a plain local would leave that pointer dangling
    // once this method returns.
    static MainWindowDocumentHost host;
    DocumentHost::setHost(&host);
    installModeManagers();
    installTextBoxItems();
    installMarkupItems();
    installPanelModeManagers();
    installPageModeManagers();
    installEditModeManagers();
    setPrintDocumentHandler([](const QByteArray &path, const QByteArray &password, const QByteArray &content) {
        // The pointers are valid only during this call. For an empty array constData() gives an
        // empty string, not null.
        printDocument(path.constData(), password.constData(), content.constData());
    });
    DocumentView::setConvertToolMaker(
        [](DocumentView *view, const QSharedPointer<DocBusinessController> &controller) -> QWidget * {
            auto *tool = new ConvertTool(controller, view);
            // Entering and leaving both lead to the same slot of the view that asked for the tool.
            QObject::connect(tool, &ConvertTool::enterTool, view, &DocumentView::slotConvertToolMove);
            QObject::connect(tool, &ConvertTool::leaveTool, view, &DocumentView::slotConvertToolMove);
            return tool;
        });
    ConvertTool::setOpenConvert([](const QString &path, Convert::Type type) {
        Singleton<ConvertInstance>::instance()->showConvertView(path, type);
    });
}

void Framework::insertMainWnd(MainWindow *window)
{
    // Added without a check for duplicates, while removeMainWnd takes out one entry per call, so
    // each window must be inserted once and removed before it is destroyed.
    m_mainWnds.append(window);
}

void Framework::removeMainWnd(MainWindow *window)
{
    m_mainWnds.removeOne(window);
}

QList<MainWindow *> Framework::allMainWnd() const
{
    // A separate list, so a caller can go through it while windows are being removed from the
    // registry. The cast holds because insertMainWnd accepts only main windows.
    QList<MainWindow *> windows;
    windows.reserve(m_mainWnds.size());
    for (QWidget *widget : m_mainWnds)
        windows.append(static_cast<MainWindow *>(widget));
    return windows;
}

MainWindow *Framework::getOneMainWnd() const
{
    // The window registered longest ago among those left: after A, B and C are added and A is
    // removed, this gives B.
    return m_mainWnds.isEmpty() ? nullptr : static_cast<MainWindow *>(m_mainWnds.first());
}

MainWindow *Framework::activeMainWindow() const
{
    // Null passes through the cast unchanged, so callers must check for it. Any other widget
    // returned here has to be a MainWindow, as the cast does not test it.
    return static_cast<MainWindow *>(activeMainWidget());
}
