/*
 * Shows a document's properties in a fixed-size modal dialog and stores edits to its title,
 * subject, keywords and author as one undoable command. The constructor builds the widgets with
 * empty value fields; initData then fills them from the controller's docInfo, so it has to run
 * before the dialog has anything to show. Apply, or Return in a field, leads to saveState, which
 * reads docInfo again, puts the edited texts into a copy and pushes both states onto the
 * controller's undo stack. Small formatting helpers turn raw sizes, dates, versions and permission
 * flags into the displayed text.
 */
#include "ribbon/propertieswidget.h"

#include "app/framework.h"
#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "document/docbusinesscontroller.h"
#include "document/setpropertiescommand.h"
#include "view/documentview.h"
#include "widgets/dialogdef.h"
#include "widgets/dialogmgr.h"

#include <pdfengine/ipage.h>

#include <QButtonGroup>
#include <QDateTime>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPushButton>
#include <QStackedWidget>
#include <QUndoStack>
#include <QVBoxLayout>

#include <limits>

namespace {

// Binary steps, so 1 MB here is 1,048,576 bytes. They are qint64 to match the byte count they are
// compared with and divide.
constexpr qint64 kKilo = 1024;
constexpr qint64 kMega = kKilo * 1024;
constexpr qint64 kGiga = kMega * 1024;
const QString kDateFormat = QStringLiteral("yyyy/MM/dd hh:mm:ss");

// The edit is created without a parent; the layout it is added to hands it to the widget that
// layout belongs to. Read-only rather than disabled, so its text can still be selected and copied.
QLineEdit *readOnlyEdit(const QString &name, const QString &text = QString())
{
    auto *edit = new QLineEdit(text);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    return edit;
}

// A caption cell: drawn like the value beside it, but no stop on the way through the fields.
QLineEdit *captionEdit(const QString &name, const QString &text)
{
    QLineEdit *edit = readOnlyEdit(name, text);
    edit->setFocusPolicy(Qt::NoFocus);
    return edit;
}

// A missing entry or one that doesn't convert to a date gives an invalid QDateTime, and the field
// then stays blank.
QString dateText(const QVariant &value)
{
    const QDateTime date = value.toDateTime();
    return date.isValid() ? date.toString(kDateFormat) : QString();
}

} // namespace

// Only builds the widgets. No document value is read here; that is left to initData.
ProPertiesWidget::ProPertiesWidget(const QSharedPointer<DocBusinessController> &controller, QWidget *parent)
    : AbsDialogWidget(parent), m_controller(controller)
{
    initView();
}

// Picks the largest unit that the size reaches, with KB as the smallest: 0 gives "0.00 KB", 512
// gives "0.50 KB" and 1,572,864 gives "1.50 MB". The unit is chosen before rounding, so one byte
// less than a megabyte reads "1024.00 KB".
QString ProPertiesWidget::computeFileSize(qint64 bytes)
{
    if (bytes < kMega)
        return QString::number(double(bytes) / kKilo, 'f', 2) + QStringLiteral(" KB");
    if (bytes < kGiga)
        return QString::number(double(bytes) / kMega, 'f', 2) + QStringLiteral(" MB");
    return QString::number(double(bytes) / kGiga, 'f', 2) + QStringLiteral(" GB");
}

// Converts a size in page units to mm or cm. The factor is the page's user unit, and 72 units of
// factor 1 make an inch: 595 x 842 with factor 1 becomes about 209.9 x 297.0 mm.
QSizeF ProPertiesWidget::pageSizeIn(double widthPt, double heightPt, double factor, const QString &unit)
{
    double scale = 0.0;
    if (unit == QLatin1String("mm"))
        scale = 25.4;
    else if (unit == QLatin1String("cm"))
        scale = 2.54;
    // Zero marks a unit other than mm and cm; the two inputs are then handed back unscaled.
    if (scale == 0.0)
        return QSizeF(widthPt, heightPt);
    const float width = float(float(widthPt) * float(factor) / 72.0f * scale);
    const float height = float(float(heightPt) * float(factor) / 72.0f * scale);
    return QSizeF(width, height);
}

// Measures the page the view is on, or the first page when the document has no view. Returns an
// invalid size when the page can't be obtained, which initData shows as a blank field.
QSizeF ProPertiesWidget::pageSizeShow(const QString &unit) const
{
    QSharedPointer<DocumentView> view = controller()->getDocView();
    const int current = view ? view->currentPage() : 0;
    // Held until the function returns, so that fetching the page and reading its unit, width and
    // height all happen under the engine lock.
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    IPage *page = controller()->getPageHandle(current);
    if (!page)
        return QSizeF();
    // The engine's sizes already carry the page's user unit: back to page units, then times the unit, so that
    // the unit counts once.
    const float factor = page->getUserUnit();
    // With a user unit of 2, a page the engine reports as 1190 wide goes in as 595 with factor 2
    // and comes out as about 419.8 mm.
    return pageSizeIn(page->width() / factor, page->height() / factor, factor, unit);
}

QString ProPertiesWidget::resultPermissionCheck(bool allowed)
{
    return allowed ? tr("Allowed") : tr("Not allowed");
}

// The version arrives as ten times the number shown: 17 becomes "PDF-1.7". Six significant digits
// hide the float's rounding error, which would otherwise show up as 1.70000005.
QString ProPertiesWidget::versionText(float version)
{
    return QStringLiteral("PDF-%1").arg(QString::number(version / 10.0f, 'g', 6));
}

// Called once, from the constructor. It creates the fields and m_permissions that initData and
// saveState use without checking for null.
void ProPertiesWidget::initView()
{
    setWindowTitle(tr("File Properties"));
    setObjectName(QStringLiteral("ProPertiesWidget"));
    // The inner frames add up to this size: 184 + 536 = 720 across and 502 + 64 = 566 down. Change
    // them together.
    setFixedSize(720, 566);
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    auto *main = new QHBoxLayout(this);
    main->setSpacing(0);
    main->setContentsMargins(0, 0, 0, 0);

    auto *left = new QFrame;
    left->setObjectName(QStringLiteral("leftAreaFrame"));
    left->setFixedSize(184, 566);
    auto *leftBox = new QVBoxLayout(left);
    leftBox->setObjectName(QStringLiteral("leftVBox"));
    leftBox->setContentsMargins(16, 16, 16, 16);
    leftBox->setSpacing(3);
    m_pageGroup = new QButtonGroup(this);
    m_pageGroup->setExclusive(true);
    const QList<QPair<QString, QString>> buttons = {{"DescriptionBtn", tr("  Description")},
                                                    {"InitialBtn", tr("  Initial View")},
                                                    {"securityBtn", tr("  Security")},
                                                    {"fontsBtn", tr("  Fonts")}};
    // The loop index becomes the button's id in the group, and the connections below look buttons
    // up by that id. Reordering the list or removing an entry shifts the ids.
    for (int i = 0; i < buttons.size(); ++i) {
        auto *button = new QPushButton(buttons.at(i).second);
        button->setObjectName(buttons.at(i).first);
        button->setCheckable(true);
        button->setFixedSize(152, 36);
        leftBox->addWidget(button);
        m_pageGroup->addButton(button, i);
        // Initial View and Fonts have no page in the stack, so their buttons are hidden. They
        // still take up ids 1 and 3, which leaves Security at 2.
        if (i == 1 || i == 3)
            button->hide();
    }
    m_pageGroup->button(0)->setChecked(true);
    leftBox->addStretch();
    main->addWidget(left);

    auto *right = new QVBoxLayout;
    right->setSpacing(0);
    right->setContentsMargins(0, 0, 0, 0);
    auto *top = new QFrame;
    top->setObjectName(QStringLiteral("rightTopAreaFrame"));
    top->setFixedSize(536, 502);
    auto *topBox = new QVBoxLayout(top);
    topBox->setSpacing(0);
    topBox->setContentsMargins(24, 24, 24, 24);
    m_stack = new QStackedWidget;
    // The order of these two calls sets the stack indexes: description is 0, security is 1.
    m_stack->addWidget(makeDescriptionPage());
    m_stack->addWidget(makeSecurityPage());
    topBox->addWidget(m_stack);
    right->addWidget(top);

    auto *below = new QFrame;
    below->setObjectName(QStringLiteral("rightBelowAreaFrame"));
    below->setFixedSize(536, 64);
    auto *belowBox = new QHBoxLayout(below);
    belowBox->setObjectName(QStringLiteral("rightHBox"));
    belowBox->setSpacing(16);
    belowBox->setContentsMargins(16, 16, 8, 16);
    belowBox->addStretch();
    auto *cancel = new QPushButton(tr("Cancel"));
    cancel->setObjectName(QStringLiteral("borderBtn"));
    cancel->setFixedSize(88, 32);
    auto *apply = new QPushButton(tr("Apply"));
    apply->setObjectName(QStringLiteral("fillBtn"));
    apply->setFixedSize(88, 32);
    belowBox->addWidget(cancel);
    belowBox->addWidget(apply);
    belowBox->addSpacing(16);
    right->addWidget(below);
    // Until this call the right-hand frames have no parent. It makes them children of the dialog,
    // which the findChildren loop at the end relies on to reach the fields.
    main->addLayout(right);

    // Button ids and stack indexes differ because of the hidden buttons: id 2, Security, opens
    // stack page 1.
    connect(m_pageGroup->button(0), &QPushButton::clicked, this, [this] { m_stack->setCurrentIndex(0); });
    connect(m_pageGroup->button(2), &QPushButton::clicked, this, [this] { m_stack->setCurrentIndex(1); });
    // Cancel leaves the document alone and doesn't reset the fields; typed text stays in them
    // until initData runs again.
    connect(cancel, &QPushButton::clicked, this, [this] {
        Q_EMIT SigButtonClicked(DialogDef::DIALOG_BTN_CANCEL);
        DialogMgr::DialogHide(GetDialogID(), DialogDef::DIALOG_BTN_DEFAULT_CLOSE);
    });
    connect(apply, &QPushButton::clicked, this, &ProPertiesWidget::saveState);
    // Apply is the dialog's filled button: Return in any of its fields applies, as in a desktop dialog.
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        connect(edit, &QLineEdit::returnPressed, this, &ProPertiesWidget::saveState);
}

QWidget *ProPertiesWidget::makeDescriptionPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("DescriptionWidget"));
    auto *box = new QVBoxLayout(page);
    box->setSpacing(0);
    box->setContentsMargins(0, 0, 0, 0);
    m_fileName = readOnlyEdit(QStringLiteral("d_fileNameEdit"));
    m_filePath = readOnlyEdit(QStringLiteral("d_filePathEdit"));
    box->addWidget(m_fileName);
    box->addWidget(m_filePath);
    box->addSpacing(8);
    auto *separator = new QFrame;
    separator->setObjectName(QStringLiteral("lineFrames"));
    separator->setFrameShape(QFrame::HLine);
    box->addWidget(separator);
    box->addSpacing(3);

    auto *grid = new QGridLayout;
    int rowIndex = 0;
    // Adds a caption and its value field as one grid row and returns the field. The row counter is
    // captured by reference and moves on with each call, so the order of the calls below is the
    // order on screen.
    auto addRow = [&](const char *captionName, const QString &caption, const char *valueName, bool editable) {
        grid->addWidget(captionEdit(QString::fromLatin1(captionName), caption), rowIndex, 0);
        auto *value = new QLineEdit;
        value->setObjectName(QString::fromLatin1(valueName));
        value->setReadOnly(!editable);
        // The default limit of 32767 characters would cut longer values, and Apply writes every field back.
        value->setMaxLength(std::numeric_limits<int>::max());
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(value, rowIndex, 1);
        ++rowIndex;
        return value;
    };
    m_fileSize = addRow("d_hfileSizeEdit", tr("File Size:"), "d_fileSizeEdit", false);
    m_pageSize = addRow("d_hpageSizeEdit", tr("Page Size:"), "d_pageSizeEdit", false);
    m_number = addRow("d_hnumberEdit", tr("Number:"), "d_numberEdit", false);
    m_title = addRow("d_htitleEdit", tr("Title:"), "d_titleEdit", true);
    m_subject = addRow("d_hsubjectEdit", tr("Subject:"), "d_subjectEdit", true);
    m_keywords = addRow("d_hkeyWordsEdit", tr("Keywords:"), "d_keyWordsEdit", true);
    m_author = addRow("d_hauthorEdit", tr("Author:"), "d_authorEdit", true);
    m_created = addRow("d_hcreatedEdit", tr("Created:"), "d_createdEdit", false);
    m_modified = addRow("d_hmodifyEdit", tr("Last Modified:"), "d_modifyEdit", false);
    m_producer = addRow("d_hproduceEdit", tr("PDF Producer:"), "d_produceEdit", false);
    m_version = addRow("d_hversionEdit", tr("PDF Version:"), "d_versionEdit", false);
    m_application = addRow("d_happlicationEdit", tr("PDF Application:"), "d_applicationEdit", false);
    box->addLayout(grid);
    box->addStretch();
    // The dialog opens with the caret in the first field that can be edited.
    setFocusProxy(m_title);
    return page;
}

// Appends to m_permissions, so it may run only once per dialog: a second run would leave more
// fields than initData has flags for.
QWidget *ProPertiesWidget::makeSecurityPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("SecurityWidget"));
    auto *box = new QVBoxLayout(page);
    box->setSpacing(0);
    box->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(tr("File Restriction Summary"));
    title->setObjectName(QStringLiteral("s_titleLable"));
    title->setFixedHeight(28);
    box->addWidget(title);
    box->addSpacing(8);
    auto *middle = new QFrame;
    middle->setObjectName(QStringLiteral("s_middleArea"));
    auto *grid = new QGridLayout(middle);
    // The order has to match the list of flags in initData, since caption and flag are paired by
    // position alone.
    const QStringList captions = {tr("Print:"),
                                  tr("Modify Document:"),
                                  tr("Document Assembly:"),
                                  tr("Content Copying:"),
                                  tr("Content Copying For Accessibility:"),
                                  tr("Page Extraction:"),
                                  tr("Comment:"),
                                  tr("Fill In The Form:"),
                                  tr("Signature:")};
    for (int i = 0; i < captions.size(); ++i) {
        grid->addWidget(captionEdit(QStringLiteral("s_Edit"), captions.at(i)), i, 0);
        QLineEdit *value = readOnlyEdit(QStringLiteral("s_Edits"));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(value, i, 1);
        m_permissions.append(value);
    }
    box->addWidget(middle);
    box->addStretch();
    return page;
}

// Overwrites every value field with the document's current state, including edits that were not
// applied.
void ProPertiesWidget::initData()
{
    const PdfDocInfo info = controller()->docInfo();
    bool isCopy = false;
    // Yields the path to display and also sets isCopy, which decides below whether a temporary
    // file's path is shown.
    const QString path = PdfCommon::ParseFileName(info.filePath, &isCopy);
    const QFileInfo file(path);
    m_fileName->setText(file.fileName());
    m_unit = QStringLiteral("mm");
    // A temporary file's path is left blank unless it is marked as a copy; the file name above is
    // shown in either case.
    m_filePath->setText(controller()->isTempFile() && !isCopy ? QString() : path);
    // A file that isn't on disk counts as 0 bytes and reads "0.00 KB".
    m_fileSize->setText(computeFileSize(file.exists() ? file.size() : 0));
    const QSizeF size = pageSizeShow(m_unit);
    // Rounded to whole units: 209.9 x 297.04 reads "210mm x 297mm".
    m_pageSize->setText(size.isValid() ? QString::number(size.width(), 'f', 0) + m_unit + QStringLiteral(" x ")
                                             + QString::number(size.height(), 'f', 0) + m_unit
                                       : QString());
    m_number->setText(QString::number(info.pageCount));
    m_title->setText(info.infoMap.value(PdfDocInfo::Title).toString());
    m_subject->setText(info.infoMap.value(PdfDocInfo::Subject).toString());
    m_keywords->setText(info.infoMap.value(PdfDocInfo::Keywords).toString());
    m_author->setText(info.infoMap.value(PdfDocInfo::Author).toString());
    m_created->setText(dateText(info.infoMap.value(PdfDocInfo::CreationDate)));
    m_modified->setText(dateText(info.infoMap.value(PdfDocInfo::ModificationDate)));
    m_producer->setText(info.infoMap.value(PdfDocInfo::Producer).toString());
    m_version->setText(versionText(info.fileVersion));
    m_application->setText(info.infoMap.value(PdfDocInfo::Creator).toString());
    // One flag per row of the security page, in the order of its captions. A new row needs an
    // entry in both lists, or at(i) below runs past the end.
    const QList<bool> allowed = {info.isPrintPermission(),         info.isEditPermission(),
                                 info.isAssemblePermission(),      info.isCopyTextPermission(),
                                 info.isCopyAccessTextPermission(), info.isExtractPagePermission(),
                                 info.isAnnotPermission(),         info.isFormPermission(),
                                 info.isSignaturePermission()};
    // Full access overrides the single flags, so each row then reads "Allowed".
    for (int i = 0; i < m_permissions.size(); ++i)
        m_permissions.at(i)->setText(resultPermissionCheck(info.fullAccess || allowed.at(i)));
    // setText leaves the caret at the end, which scrolls a long value to its end; it is read from the start.
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        edit->setCursorPosition(0);
}

// Runs for Apply and for Return in a field. If the edit permission is refused, the dialog closes
// without storing anything and without sending SigButtonClicked.
void ProPertiesWidget::saveState()
{
    if (!controller()->checkPermissionWidthUI(PermissionKind::Edit, QString())) {
        DialogMgr::DialogHide(GetDialogID(), DialogDef::DIALOG_BTN_DEFAULT_CLOSE);
        return;
    }
    // Read afresh, so the command's old state is the document as it is now and not as it was when
    // the fields were filled.
    const PdfDocInfo oldInfo = controller()->docInfo();
    // Starting from a full copy keeps the entries that can't be edited here, such as producer and
    // creation date, in the new state.
    PdfDocInfo newInfo = oldInfo;
    newInfo.infoMap.insert(PdfDocInfo::Title, m_title->text());
    newInfo.infoMap.insert(PdfDocInfo::Author, m_author->text());
    newInfo.infoMap.insert(PdfDocInfo::Keywords, m_keywords->text());
    newInfo.infoMap.insert(PdfDocInfo::Subject, m_subject->text());
    // Set on every Apply, so the new state gets a fresh modification date even when no text was
    // changed.
    newInfo.infoMap.insert(PdfDocInfo::ModificationDate, QDateTime::currentDateTime());
    // QUndoStack::push takes ownership of the command and runs its redo at once, so the change is
    // carried out here, before the signal goes out and the dialog hides.
    controller()->undoStack()->push(new SetPropertiesCommand(oldInfo, newInfo, controller()));
    Q_EMIT SigButtonClicked(DialogDef::DIALOG_BTN_APPLY);
    DialogMgr::DialogHide(GetDialogID(), DialogDef::DIALOG_BTN_DEFAULT_CLOSE);
}
