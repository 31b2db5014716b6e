/*
 * Lists cloud uploads as rows in a dialog and lets the user remove, retry or clear them. Rows come
 * from the stored records in loadTranslateRecord and later from progress reports, which
 * getItemIndex matches to a row by local file path. The delegate paints a row from its record and
 * turns presses into optionItem; the view passes that on to the dialog, whose menu leads to
 * removeTask or retryTask. After rows are added or removed, followRows picks the empty page or the
 * list. The transport status steers painting and removal alike: 0 waiting, 1 running, 2 done, 3
 * failed.
 */
#include "home/transportrecordwidget.h"

#include "app/guiutil.h"
#include "app/singleton.h"
#include "cloud/cloudmanager.h"
#include "cloud/cloudpredefine.h"
#include "cloud/serializeconfig.h"
#include "cloud/transportcontroller.h"
#include "services/analytics/gadealer.h"
#include "view/menustyle.h"
#include "widgets/lazyicon.h"
#include "widgets/messagedialog.h"

#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The clear button: its side and its gap from the dialog's top edge.
constexpr int kClearSize = 20;
constexpr int kClearTop = 6;

// Does nothing when there is no analytics instance, so callers need no check of their own.
void sendGa(const QList<QString> &labels)
{
    if (auto ga = Singleton<GaDealer>::instance())
        ga->sendGaData(QStringLiteral("CloudFile"), QStringLiteral("UploadFile"), labels, false);
}

// The pointer is borrowed: the singleton keeps the ownership. Callers here use it without a null
// check, so the manager has to exist before the dialog is built.
CloudManager *cloudManager()
{
    return Singleton<CloudManager>::instance().get();
}

// Reads the row's record from Qt::UserRole. On false, which an invalid index gives too, *record is
// left untouched, and the delegate falls back to the default behaviour.
bool recordOf(const QModelIndex &index, CloudFilePropInfo *record)
{
    const QVariant data = index.data(Qt::UserRole);
    if (!data.canConvert<CloudFilePropInfo>())
        return false;
    *record = data.value<CloudFilePropInfo>();
    return true;
}

// Shared by painting and hit testing, so the drawn button and the clickable area cannot drift
// apart. For a row at left 0 that is 520 wide, right is 519 and the button covers x 495 to 514.
// The 18 above it and its own 20 leave 18 below in a row 56 high.
QRect optionRect(const QRect &row)
{
    const int right = row.left() + row.width() - 1;
    return QRect(right - 24, row.top() + 18, 20, 20);
}

} // namespace

// ---- Delegate ------------------------------------------------------------------------------------------------------

TransportShowDelegate::TransportShowDelegate(QObject *parent)
    : QStyledItemDelegate(parent), m_fileIcon(QStringLiteral(":/homePage/img/homePage/file.svg")),
      m_doneMark(QStringLiteral(":/img/Cloud/check.svg")), m_failedMark(QStringLiteral(":/img/Cloud/warn.svg")),
      m_option(QStringLiteral(":/homePage/img/homePage/listOption.png")),
      m_optionHover(QStringLiteral(":/homePage/img/homePage/listOption_hover.png")),
      m_optionPressed(QStringLiteral(":/homePage/img/homePage/listOption_pressed.png"))
{
}

void TransportShowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The painter state is already saved here, so the early return has to restore it as well.
    CloudFilePropInfo record;
    if (!recordOf(index, &record)) {
        painter->restore();
        return;
    }
    const QRect rect = option.rect;
    const int left = rect.left();
    const int top = rect.top();
    const int right = left + rect.width() - 1;
    // Covers what the base class has just painted, selection and text included; everything visible
    // comes from the drawing below.
    painter->fillRect(rect, QColor(QStringLiteral("#FFFFFF")));
    const bool over = option.state & QStyle::State_MouseOver;
    const bool cursorIn = option.widget && rect.contains(option.widget->mapFromGlobal(QCursor::pos()));
    const QColor background(over || cursorIn || record.checked ? QStringLiteral("#F4F5F7") : QStringLiteral("#FFFFFF"));
    // The bar's width is the finished share of the row: at progress 0.5 a 520 wide row is filled
    // for 260. The gradient spans the whole row, so its dark end comes into view only as the
    // upload nears completion.
    if (record.transportStatus == 1) {
        QLinearGradient gradient(QPointF(left, top), QPointF(right, top + rect.height() - 1));
        gradient.setColorAt(0.0, QColor(244, 252, 249));
        gradient.setColorAt(1.0, QColor(102, 206, 169));
        painter->fillRect(QRect(left, top, int(rect.width() * record.progress), rect.height()), gradient);
    } else {
        QPainterPath path;
        path.addRoundedRect(rect, 4, 4);
        painter->fillPath(path, background);
    }
    if (record.type == 0)
        painter->drawPixmap(QRect(left + 12, top + 12, 32, 32), m_fileIcon, QRect(0, 0, 32, 32));
    // The name is elided in the middle to the same 356 pixels that the text rectangle allows,
    // which keeps both its start and its extension readable.
    painter->drawText(QRect(left + 48, top, 356, rect.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      GuiUtil::elidedShowText(record.fileShowName, QApplication::font(), 356, Qt::ElideMiddle));
    // Waiting rows show a word, done and failed rows a mark just left of the option button. Any
    // other status, running included, shows the progress as a percentage: 0.4256 becomes "42.56%".
    switch (record.transportStatus) {
    case 0:
        painter->drawText(QRectF(right - 80, top + 22, 64, 32), tr("Waiting"), QTextOption());
        break;
    case 2:
        painter->drawPixmap(QRect(right - 48, top + 18, 20, 20), m_doneMark);
        break;
    case 3:
        painter->drawPixmap(QRect(right - 48, top + 18, 20, 20), m_failedMark);
        break;
    default:
        painter->drawText(QRectF(right - 80, top + 22, 64, 32),
                          QStringLiteral("%1%").arg(record.progress * 100, 0, 'f', 2), QTextOption());
        break;
    }
    // m_hover and m_pressed belong to the delegate, not to a row. Testing the mouse-over state
    // with them keeps the highlight on the row under the pointer instead of on all rows.
    const QPixmap &button = m_pressed && over ? m_optionPressed : m_hover && over ? m_optionHover : m_option;
    painter->drawPixmap(optionRect(rect), button);
    painter->restore();
}

// The fixed offsets in paint and optionRect count on a height of 56: the file icon takes 12 + 32 +
// 12, the option button 18 + 20 + 18. Change them together.
QSize TransportShowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), 56);
}

bool TransportShowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                        const QModelIndex &index)
{
    CloudFilePropInfo record;
    if (!recordOf(index, &record))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const bool file = record.type == 0;
    // Cast before the type is known, so mouse may be read only in the mouse cases; HoverMove makes
    // its own cast.
    auto *mouse = static_cast<QMouseEvent *>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // A right press opens the menu anywhere on the row, not just over the button. It is
        // consumed even for a row that is not a file.
        if (mouse->button() == Qt::RightButton) {
            if (file)
                Q_EMIT optionItem(record, mouse->position().toPoint(), index);
            return true;
        }
        if (mouse->button() == Qt::LeftButton && optionRect(option.rect).contains(mouse->position().toPoint()))
            m_pressed = true;
        break;
    case QEvent::MouseButtonRelease:
        if (file && m_pressed) {
            // Cleared before the signal goes out, because the receiver runs a menu with its own
            // event loop, during which the button would otherwise still be painted as pressed.
            m_pressed = false;
            Q_EMIT optionItem(record, mouse->position().toPoint(), index);
        }
        break;
    // Qt delivers the second press of a quick pair as a double click, not as a press. Arming the
    // button here lets the release that follows open the menu again.
    case QEvent::MouseButtonDblClick:
        if (file && mouse->button() == Qt::LeftButton && optionRect(option.rect).contains(mouse->position().toPoint()))
            m_pressed = true;
        return true;
    case QEvent::MouseMove:
    case QEvent::HoverMove:
        if (file) {
            const QPoint at = event->type() == QEvent::MouseMove
                                  ? mouse->position().toPoint()
                                  : static_cast<QHoverEvent *>(event)->position().toPoint();
            if (optionRect(option.rect).contains(at)) {
                m_hover = true;
            } else {
                // Leaving the button also disarms it, so dragging off before the release cancels
                // the click.
                m_hover = false;
                m_pressed = false;
            }
        }
        break;
    default:
        break;
    }
    // Asks the view to repaint the row, since the change of hover or pressed state alone does not.
    // By now the menu may have removed this row, so the number can be out of date.
    Q_EMIT refreshItem(index.row());
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// ---- View ----------------------------------------------------------------------------------------------------------

TransportShowView::TransportShowView(QWidget *parent) : ListViewT(parent)
{
    // The row may have gone while its menu was open: after removing row 2 of three, rowCount is 2
    // and the check drops the request. The empty role list means that any role may have changed.
    connect(m_delegate, &TransportShowDelegate::refreshItem, this, [this](int row) {
        if (row >= 0 && row < m_model->rowCount())
            Q_EMIT m_model->dataChanged(m_model->index(row, 0), m_model->index(row, 0), {});
    });
    connect(m_delegate, &TransportShowDelegate::optionItem, this, &TransportShowView::optionItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// ---- Dialog --------------------------------------------------------------------------------------------------------

TransportRecordWidget::TransportRecordWidget(QWidget *parent) : BaseModalDialog(parent)
{
    setTitle(tr("Transfer Records"));
    // The shadow is drawn inside the widget, so its margin is added on both sides to keep 520 by
    // 420 for the dialog proper.
    setFixedSize(520 + 2 * m_shadowMargin, 420 + 2 * m_shadowMargin);
    m_clearBtn = new QPushButton(this);
    m_clearBtn->setFixedSize(kClearSize, kClearSize);
    m_clearBtn->setObjectName(QStringLiteral("clearBtn"));
    m_clearBtn->setIcon(lazyIcon(QStringLiteral(":/homePage/img/homePage/clear_recent.svg")));
    m_clearBtn->setIconSize(QSize(kClearSize, kClearSize));
    m_clearBtn->setToolTip(tr("Clear all"));
    connect(m_clearBtn, &QPushButton::clicked, this, &TransportRecordWidget::onClearClick);

    m_listView = new TransportShowView(contentWidget());
    m_stackedWidget = new QStackedWidget(contentWidget());
    m_stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    auto *empty = new QWidget(m_stackedWidget);
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setSpacing(8);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    emptyLayout->addStretch();
    auto *picture = new QLabel(empty);
    picture->setObjectName(QStringLiteral("emptyFileLabel"));
    picture->setFixedSize(80, 80);
    emptyLayout->addWidget(picture, 0, Qt::AlignHCenter);
    auto *tip = new QLabel(tr("No transfer records."), empty);
    tip->setObjectName(QStringLiteral("tipsNormalLabel"));
    tip->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(tip, 0, Qt::AlignHCenter);
    emptyLayout->addStretch();
    // The pages go in at the positions of the enum values, because showStackWidget uses the enum
    // value as the page index.
    m_stackedWidget->insertWidget(EmptyView, empty);
    m_stackedWidget->insertWidget(ListView, m_listView);

    auto *layout = new QVBoxLayout(contentWidget());
    layout->setSpacing(0);
    // The clear button floats at the top right of the dialog; the pages start below it, else the list covers it.
    layout->setContentsMargins(0, kClearTop + kClearSize + kClearTop, 0, 4);
    layout->addWidget(m_stackedWidget);

    connect(m_listView, &TransportShowView::optionItem, this, &TransportRecordWidget::onOptionItem);
    // The progress reports are connected for the dialog's whole life, not just while it is shown,
    // so the rows are current whenever it opens.
    CloudManager *cloud = cloudManager();
    connect(cloud, &CloudManager::updateFileShowName, this, &TransportRecordWidget::onUpdateFileShowName);
    connect(cloud->transportController(), &TransportController::uploadProgress, this,
            &TransportRecordWidget::onUploadProgress);
    connect(cloud->transportController(), &TransportController::downloadProgress, this,
            &TransportRecordWidget::onDownloadProgress);
    followRows();
}

void TransportRecordWidget::showEvent(QShowEvent *event)
{
    BaseModalDialog::showEvent(event);
    // The button is in no layout, so it is placed by hand once the dialog has its size: its right
    // edge ends 24 pixels before the dialog's.
    m_clearBtn->move(width() - m_clearBtn->width() - 24, kClearTop);
}

int TransportRecordWidget::currentView() const
{
    return m_stackedWidget->currentIndex();
}

// More than a query: it also switches the clear button, so that it can be used only while there
// are rows.
bool TransportRecordWidget::viewEmpty()
{
    const bool empty = m_listView->listModel()->rowCount() == 0;
    m_clearBtn->setEnabled(!empty);
    return empty;
}

void TransportRecordWidget::showStackWidget(TransportViewType type)
{
    m_stackedWidget->setCurrentIndex(type);
}

// Call after any change in the number of rows; it sets both the page and the state of the clear
// button.
void TransportRecordWidget::followRows()
{
    showStackWidget(viewEmpty() ? EmptyView : ListView);
}

void TransportRecordWidget::loadTranslateRecord()
{
    const std::shared_ptr<SerializeConfig> records = Singleton<SerializeConfig>::instance();
    QList<CloudFilePropInfo> rows;
    // A waiting upload is listed by its path: file details and shown name are built anew from that
    // path instead of being taken from the stored entry.
    for (const CloudFilePropInfo &waiting : records->loadWaitUploadFile()) {
        CloudFilePropInfo row = waiting;
        row.localProp = CloudPredefine::getFilePropInfo(waiting.localProp.filePath, false);
        row.fileShowName = row.localProp.fileName;
        rows.append(row);
    }
    const QMap<QString, QString> tasks = records->loadPauseTask();
    for (auto it = tasks.cbegin(); it != tasks.cend(); ++it) {
        // The task map may hold other kinds of task; only keys containing "upload_file" become
        // rows, and their value leads to the stored upload parameters.
        if (it.key().contains(QLatin1String("upload_file")))
            rows.append(records->readUploadParam(it.value()).fileInfo);
    }
    TransportShowModel *model = m_listView->listModel();
    // The old rows go first, so loading again replaces the list instead of doubling it.
    model->clearData();
    model->appendData(rows);
    followRows();
}

// A lookup that can change the list: an unknown path gets a new row 0, which moves the other rows
// down by one, so row numbers taken earlier no longer hold. The new row carries just the file
// details and the name; the caller fills in id, status and progress. The result is thus a valid
// row for the dataAt that follows in the callers.
int TransportRecordWidget::getItemIndex(const CloudFilePropInfo &record)
{
    TransportShowModel *model = m_listView->listModel();
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->m_dataList.at(row).localProp.filePath == record.localProp.filePath)
            return row;
    CloudFilePropInfo added;
    added.localProp = CloudPredefine::getFilePropInfo(record.localProp.filePath, false);
    added.fileShowName = record.fileShowName.isEmpty() ? added.localProp.fileName : record.fileShowName;
    model->insertData(0, added);
    followRows();
    return 0;
}

void TransportRecordWidget::onUploadProgress(const OssUploadParam &param)
{
    // A report names its row by local path; one without a path or about a row being removed shows nothing.
    const QString &path = param.fileInfo.localProp.filePath;
    if (path.isEmpty() || (!m_removing.isEmpty() && path == m_removing))
        return;
    const int row = getItemIndex(param.fileInfo);
    TransportShowModel *model = m_listView->listModel();
    // The row is copied, changed and written back whole, so fields that the report does not touch,
    // such as the shown name, survive.
    CloudFilePropInfo record = model->dataAt(row);
    record.fileId = param.fileInfo.fileId;
    record.transportStatus = param.fileInfo.transportStatus;
    record.progress = param.fileInfo.progress;
    // The first known cloud path stays; later reports do not replace it. A retry uploads to this
    // path.
    if (record.fileCloudPath.isEmpty())
        record.fileCloudPath = param.fileInfo.fileCloudPath;
    model->updateData(row, record);
}

void TransportRecordWidget::onDownloadProgress(const OssDownloadParam &) {}

void TransportRecordWidget::onUpdateFileShowName(const CloudFilePropInfo &record)
{
    // A renamed file that is not listed yet gets a row through this call.
    const int row = getItemIndex(record);
    TransportShowModel *model = m_listView->listModel();
    CloudFilePropInfo shown = model->dataAt(row);
    shown.fileShowName = record.fileShowName;
    model->updateData(row, shown);
}

void TransportRecordWidget::onOptionItem(const CloudFilePropInfo &record, const QPoint &pos, const QModelIndex &)
{
    QMenu menu(this);
    auto *style = new MenuStyle;
    style->setParent(&menu); // the menu does not own its style
    menu.setStyle(style);
    menu.setObjectName(QStringLiteral("homePageMenu"));
    QAction *remove =
        menu.addAction(QIcon(QStringLiteral(":/homePage/img/homePage/rightPress_remove.svg")), tr("Remove"));
    QAction *retry = nullptr;
    // Retry is offered for failed uploads only; otherwise the pointer stays null.
    if (record.transportStatus == 3)
        retry = menu.addAction(QIcon(QStringLiteral(":/homePage/img/homePage/rightPress_rename.svg")), tr("Retry"));
    menu.setMinimumWidth(120);
    // Runs an event loop until the menu closes, so progress reports can change the rows meanwhile.
    // The handlers below therefore look the row up again by path. pos is in viewport coordinates,
    // as the delegate received it.
    QAction *chosen = menu.exec(m_listView->viewport()->mapToGlobal(pos));
    if (chosen == remove)
        removeTask(record);
    else if (chosen && chosen == retry)
        retryTask(record);
}

void TransportRecordWidget::removeTask(const CloudFilePropInfo &record)
{
    TransportShowModel *model = m_listView->listModel();
    const int row = getItemIndex(record);
    // Taken before the row goes, and from the model instead of the argument: the status may have
    // moved on since the menu opened, and it decides below what has to be stopped.
    const CloudFilePropInfo copy = model->dataAt(row);
    model->removeData(row);
    followRows();
    const std::shared_ptr<SerializeConfig> records = Singleton<SerializeConfig>::instance();
    TransportController *transport = cloudManager()->transportController();
    const QString &path = copy.localProp.filePath;
    switch (copy.transportStatus) {
    case 0:
    case 1:
        // A row shows the status of its last report: a "waiting" upload may be queued for a check, queued for a
        // transfer slot or already running. It leaves wherever it is.
        sendGa({QStringLiteral("Failed"), QStringLiteral("Cancel")});
        cloudManager()->removeWaitForUploadFileList(path);
        records->removeWaitUploadFile(path);
        if (!copy.fileId.isEmpty()) {
            // The stop reports the upload as failed; that report must not bring the removed row back.
            m_removing = path;
            transport->removeWaitingUpload(copy.fileId);
            transport->abortFileUpload(copy.fileId);
            // The guard covers only reports delivered during the two calls above. Left set, it
            // would also swallow the reports of a later upload of the same file.
            m_removing.clear();
        }
        records->removeTransportTask(copy.fileId, true);
        break;
    // A failed upload has nothing left to stop; only its stored entries are dropped.
    case 3:
        records->removeTransportTask(copy.fileId, true);
        records->removeWaitUploadFile(path);
        break;
    // For a finished upload, or any other status, just the row goes; the stored records stay as
    // they are.
    default:
        return;
    }
    // The upload record goes with its entry, and with it its snapshot and the credentials kept for it.
    records->discardUpload(copy.fileId);
}

void TransportRecordWidget::retryTask(const CloudFilePropInfo &record)
{
    sendGa({QStringLiteral("Retry")});
    const int row = getItemIndex(record);
    TransportShowModel *model = m_listView->listModel();
    CloudFilePropInfo shown = model->dataAt(row);
    // Shows "Waiting" at once, before the first report arrives. The old progress value may stay,
    // since a row with status 0 does not show it.
    shown.transportStatus = 0;
    model->updateData(row, shown);
    // Stored credentials may have expired: the service is asked again, and a fresh upload starts.
    cloudManager()->uploadFile(record.localProp.filePath, record.fileCloudPath, record.fileId);
}

void TransportRecordWidget::onClearClick()
{
    MessageDialog box;
    box.setTipMessage(tr("Are you sure you want to clear all history?"), MessageDialog::MSG_TYPE_WARN, QString());
    connect(
        &box, &MessageDialog::confirmClicked, this,
        [this] {
            TransportShowModel *model = m_listView->listModel();
            // Goes from the last row up, because each removal shortens the list: three rows are
            // taken as 2, 1, 0. Counting upwards would skip rows.
            for (int row = model->rowCount() - 1; row >= 0; --row)
                removeTask(model->dataAt(row));
        },
        Qt::QueuedConnection);
    // The removal is queued, so it runs from the event loop after the confirming click has been
    // handled. It captures only this and never touches the box, which lives just until the
    // function returns.
    box.exec();
}
