/*
 * Stacks a caption row above a list view handed in from outside and keeps the two in step. A
 * resize writes the dropped columns as a bit mask into a dynamic property of the view, which
 * BaseListDelegate reads when it lays out its rows. The item menu is built anew for each request,
 * from the kind of list and the record; its choices leave as signals, go to the cloud manager,
 * open the folder or start the view's own editor. Until addFileView has run, a mode change touches
 * just the header.
 */
#include "home/basefileview.h"

#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "cloud/cloudmanager.h"
#include "services/analytics/gadealer.h"
#include "view/menustyle.h"
#include "widgets/openfolder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Each mode reports at most once per 200 ms over all frames, however often the pages apply it.
bool listModeReported = false;
bool iconModeReported = false;

const QString iconDir = QStringLiteral(":/homePage/img/homePage/");

// The values index the actions array in onOptionItem and travel as each QAction's data, so a new
// entry needs a spec there and a larger array.
enum Action { Open, Delete, Star, Pin, OpenLocation, Rename, Remove, Upload, Download };

void sendGa(const QString &category, const QString &action, const QString &label)
{
    if (auto ga = Singleton<GaDealer>::instance())
        ga->sendGaData(category, action, label, false);
}

} // namespace

BaseFileView::BaseFileView(int kind, QWidget *parent) : QWidget(parent), m_kind(kind)
{
    initView();
}

void BaseFileView::initView()
{
    m_layout = new QVBoxLayout;
    m_layout->addWidget(createHeaderView());
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setLayout(m_layout);
}

// The fixed widths 140 and 120 are the ones BaseListDelegate::geometry reserves for the time and
// size columns; change them in both places or captions and cells drift apart.
QWidget *BaseFileView::createHeaderView()
{
    m_header = new QWidget(this);
    m_header->setFixedHeight(44);
    m_header->setObjectName(QStringLiteral("headerView"));
    auto caption = [](const QString &text) {
        // Made without a parent: adding the label to the row, the layout of m_header, makes the
        // header its owner.
        auto *label = new QLabel(text);
        label->setObjectName(QStringLiteral("headerLabel"));
        return label;
    };
    QLabel *name = caption(tr("Name"));
    QLabel *location = caption(tr("Location"));
    // The two share what is left and never hold the frame wider: narrowing it is what hides the other columns.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    location->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_timeLabel = caption(tr("Opened"));
    m_timeLabel->setFixedWidth(140);
    m_sizeLabel = caption(tr("Size"));
    m_sizeLabel->setFixedWidth(120);
    auto *row = new QHBoxLayout(m_header);
    row->addSpacing(16);
    row->addWidget(name);
    row->addSpacing(84);
    row->addWidget(location);
    row->addWidget(m_timeLabel);
    row->addWidget(m_sizeLabel);
    row->addSpacing(14);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    return m_header;
}

void BaseFileView::setOpenTimeText(const QString &text)
{
    m_timeLabel->setText(text);
}

void BaseFileView::setHeaderVisible(bool visible)
{
    m_header->setVisible(visible);
}

// Meant for one call: a second view would be stacked below the first, while mode, resize and
// rename would follow the newer one.
void BaseFileView::addFileView(QListView *view)
{
    m_view = view;
    m_layout->addWidget(view);
}

void BaseFileView::setViewMode(QListView::ViewMode mode)
{
    const bool icon = mode == QListView::IconMode;
    setHeaderVisible(!icon);
    if (m_view) {
        m_view->setViewMode(icon ? QListView::IconMode : QListView::ListMode);
        // Flow and spacing are set for both modes because QListView keeps explicitly set values
        // across a mode change; the 20 pixel gap would otherwise stay in the list.
        m_view->setFlow(icon ? QListView::LeftToRight : QListView::TopToBottom);
        m_view->setSpacing(icon ? 20 : 0);
    }
    bool &reported = icon ? iconModeReported : listModeReported;
    if (reported)
        return;
    reported = true;
    // The reference is to a variable of namespace scope, not to a member, so the timer may fire
    // after this frame is gone.
    QTimer::singleShot(200, [&reported] { reported = false; });
    sendGa(QStringLiteral("HomePage"), icon ? QStringLiteral("ThumbnailView") : QStringLiteral("ListView"), QString());
}

void BaseFileView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_view || m_view->viewMode() != QListView::ListMode)
        return;
    // Bit 2 drops the time column below 420 pixels, bit 1 the size column below 560; other bits
    // are kept. At width 500 the mask becomes 1, at 400 it becomes 3. The property name must match
    // the one in BaseListDelegate::hiddenColumns letter for letter.
    int hidden = m_view->property("hideCloumn").toInt();
    const int width = event->size().width();
    m_timeLabel->setVisible(width >= 420);
    hidden = width >= 420 ? hidden & ~2 : hidden | 2;
    m_sizeLabel->setVisible(width >= 560);
    hidden = width >= 560 ? hidden & ~1 : hidden | 1;
    m_view->setProperty("hideCloumn", hidden);
}

void BaseFileView::onOptionItem(const CloudFilePropInfo &record, const QPoint &point, const QModelIndex &index)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("homePageMenu"));
    auto *style = new MenuStyle;
    style->setParent(&menu); // the menu does not own its style
    menu.setStyle(style);
    menu.setWindowFlag(Qt::NoDropShadowWindowHint);
    menu.setMinimumWidth(136);

    const struct
    {
        Action action;
        const char *icon;
        QString text;
    } specs[] = {
        {Open, "rightPress_open.svg", tr("Open")},
        {Delete, "rightPress_delete.svg", tr("Delete")},
        {Star, "rightPress_star.svg", record.starred ? tr("Unstar") : tr("Star")},
        {Pin, "rightPress_top.svg", record.pinned ? tr("Unpin") : tr("Pin")},
        {OpenLocation, "rightPress_openPath.svg", tr("Open Directory Location")},
        {Rename, "rightPress_rename.svg", tr("Rename")},
        {Remove, "rightPress_remove.svg", tr("Remove from List")},
        {Upload, "cloud.png", tr("Upload to My Cloud")},
        {Download, "download.svg", tr("Download")},
    };
    // An action is made for each spec, shown or not, with the menu as parent, so the unused ones
    // are deleted with it too.
    QAction *actions[9] = {};
    for (const auto &spec : specs) {
        actions[spec.action] = new QAction(QIcon(iconDir + QLatin1String(spec.icon)), spec.text, &menu);
        actions[spec.action]->setData(int(spec.action));
    }

    // A file id marks a cloud record. Pinning, opening the folder and uploading need a local file,
    // downloading a cloud one.
    const bool cloudFile = !record.fileId.isEmpty();
    QList<Action> shown;
    if (m_kind == Recent || m_kind == Starred) {
        if (cloudFile)
            shown = {Open, Star, Download, Rename, Remove, Delete};
        else
            shown = {Open, Pin, Star, OpenLocation, Upload, Rename, Remove, Delete};
        if (m_kind == Starred)
            shown.removeAll(Remove);
    } else if (m_kind == Cloud) {
        // A type other than 0 is a folder, which can be neither starred nor downloaded.
        shown = record.type != 0 ? QList<Action>{Open, Rename, Delete} : QList<Action>{Open, Star, Download, Rename, Delete};
    }
    for (Action action : std::as_const(shown))
        menu.addAction(actions[action]);

    connect(&menu, &QMenu::triggered, this, [this, record, index](QAction *triggered) {
        switch (Action(triggered->data().toInt())) {
        case Open:
            if (auto ga = Singleton<GaDealer>::instance()) {
                // Stored before the signal goes out, so that a directly connected slot already
                // finds the origin.
                OpenFileGaInfo info = ga->openInfo();
                info.openFrom = QStringLiteral("FromMoreClick");
                ga->setOpenInfo(info);
            }
            Q_EMIT openFile(record);
            break;
        case Delete:
            Q_EMIT deleteFile(record);
            break;
        case Star:
            Q_EMIT starFile(record);
            break;
        case Pin:
            Q_EMIT inTopFile(record);
            break;
        case OpenLocation:
            sendGa(QStringLiteral("HomePage"), QStringLiteral("LocalFileOption"), QStringLiteral("OpenLocation"));
            openContainingFolder(record.localProp.filePath);
            break;
        case Rename:
            // No signal here: the new name arrives through the delegate's renameItem once the
            // editor is committed.
            if (m_view)
                m_view->edit(index);
            break;
        case Remove:
            Q_EMIT removeRecentRecord(record);
            break;
        case Upload:
            Singleton<CloudManager>::instance()->uploadSelectedFiles({record.localProp.filePath});
            break;
        case Download: {
            const QString folder = PdfCommon::getExistingDirectory(nullptr, QString(), QFileDialog::ShowDirsOnly);
            // An empty path means the dialog was cancelled; leaving here keeps it out of the
            // download count.
            if (folder.isEmpty())
                return;
            sendGa(QStringLiteral("HomePage"), QStringLiteral("CloudFileOption"), QStringLiteral("Download"));
            Singleton<CloudManager>::instance()->getCloudFileUrl(record, folder);
            break;
        }
        }
    });
    menu.exec(m_view ? m_view->mapToGlobal(point) : mapToGlobal(point));
}
