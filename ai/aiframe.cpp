/*
 * Runs the AI chat of one document on three stacked pages: login, start and chat. A start passes
 * several checks, then uploads the document or uses its known id; after the analysis a socket is
 * opened, and its first connection asks for a summary. A timer drains the answer's pieces from
 * AiManager into the last row while another repaints the waiting icon. Rows are edited in place,
 * so a change of text needs relayout. Dialogs run their own event loops, so methods that go on
 * after one check through a QPointer that the panel still exists.
 */
#include "ai/aiframe.h"

#include "ai/aidataitemmodel.h"
#include "ai/aidelegate.h"
#include "ai/aimanager.h"
#include "ai/aiprivacypolicydialog.h"
#include "ai/filelabel.h"
#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "cloud/cloudmanager.h"
#include "config/appconfig.h"
#include "config/pdfclientconfig.h"
#include "convert/ocr/ocrdownloadprocess.h"
#include "document/bus/signalcenter.h"
#include "document/docbusinesscontroller.h"
#include "services/account/userrightscenter.h"
#include "services/analytics/gadealer.h"
#include "widgets/dialogmgr.h"
#include "widgets/vyxmenu.h"
#include "services/network/servicesetup.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// These follow the order of the addWidget calls in setupUi; moving a page there means changing
// them.
constexpr int kPageLogin = 0;
constexpr int kPageStart = 1;
constexpr int kPageChat = 2;

QSpacerItem *hSpacer()
{
    // Made without an owner: the layout it is added to takes it over.
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

QSpacerItem *vSpacer(int height = 40)
{
    return new QSpacerItem(20, height, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

QLabel *iconLabel(QWidget *parent, const char *name, int size)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFixedSize(size, size);
    return label;
}

QPushButton *iconButton(QWidget *parent, const char *name)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(16, 16);
    return button;
}

std::shared_ptr<UserRightsCenter> account()
{
    // Null when there is no account centre, so callers test the result before using it.
    return Singleton<UserRightsCenter>::exists() ? UserRightsCenter::instance() : nullptr;
}

QString now()
{
    return QDateTime::currentDateTime().toString(aiTimeFormat());
}

AiMessageData *makeRow(AiMessageData::RoleType role, const QString &text, const QString &time)
{
    // The caller has to pass the record to the model, which owns it from then on.
    auto *record = new AiMessageData;
    record->roleType = role;
    record->aiText = text;
    record->time = time;
    return record;
}

// The bubbles are wrapped at the list's width less its scroll bar, so they are laid out again whenever the rows'
// width changes (the panel resized, the bar shown or hidden): a list whose rows flow downwards would otherwise keep
// their old heights, and the end of a long answer would lie past the end of the scroll range. A list scrolled to
// its end stays there when its height changes (the network bar shown above it).
class AiListView : public QListView
{
public:
    using QListView::QListView;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        const QScrollBar *bar = verticalScrollBar();
        // Read before the base class handles the resize, because that can change the bar's range
        // and value.
        const bool atEnd = bar->value() >= bar->maximum();
        QListView::resizeEvent(event);
        if (event->size().width() != event->oldSize().width())
            doItemsLayout();
        if (atEnd)
            scrollToBottom();
    }
};

} // namespace

void AiFrameForm::setupUi(QFrame *frame)
{
    // Builds the pages in the order the kPage constants expect. Only structure and object names
    // are set here; texts come from retranslateUi, and icons and signals from the AiFrame
    // constructor, which therefore calls this before it uses m_ui's widgets.
    if (frame->objectName().isEmpty())
        frame->setObjectName(QStringLiteral("AiFrame"));
    frame->resize(320, 587);
    frame->setFixedWidth(320);
    verticalLayout_2 = new QVBoxLayout(frame);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);

    netErrorFrame = new QFrame(frame);
    netErrorFrame->setObjectName(QStringLiteral("netErrorFrame"));
    netErrorFrame->setFrameShape(QFrame::StyledPanel);
    netErrorFrame->setFrameShadow(QFrame::Raised);
    auto *errorRow = new QHBoxLayout(netErrorFrame);
    errorRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    errorRow->setSpacing(8);
    errorRow->setContentsMargins(0, 9, 0, 9);
    errorRow->addItem(hSpacer());
    netError = iconLabel(netErrorFrame, "netError", 16);
    netError->setAlignment(Qt::AlignCenter);
    errorRow->addWidget(netError);
    netErrorText = new QLabel(netErrorFrame);
    netErrorText->setObjectName(QStringLiteral("netErrorText"));
    errorRow->addWidget(netErrorText);
    errorRow->addItem(hSpacer());
    verticalLayout_2->addWidget(netErrorFrame);

    aiframe = new QFrame(frame);
    aiframe->setObjectName(QStringLiteral("aiframe"));
    aiframe->setFrameShape(QFrame::StyledPanel);
    aiframe->setFrameShadow(QFrame::Raised);
    auto *body = new QVBoxLayout(aiframe);
    body->setObjectName(QStringLiteral("verticalLayout_6"));
    auto *title = new QHBoxLayout;
    title->setObjectName(QStringLiteral("horizontalLayout_2"));
    aiIcon20 = iconLabel(aiframe, "aiIcon20", 20);
    title->addWidget(aiIcon20);
    label = new QLabel(aiframe);
    label->setObjectName(QStringLiteral("label"));
    title->addWidget(label);
    title->addItem(hSpacer());
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    AiOption = iconButton(aiframe, "AiOption");
    AiClose = iconButton(aiframe, "AiClose");
    buttons->addWidget(AiOption);
    buttons->addWidget(AiClose);
    title->addLayout(buttons);
    body->addLayout(title);

    aiStackedWidget = new QStackedWidget(aiframe);
    aiStackedWidget->setObjectName(QStringLiteral("aiStackedWidget"));

    // Made without a parent; adding it to the stacked widget below hands it over. The other two
    // pages work the same way.
    page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    auto *loginLayout = new QVBoxLayout(page);
    loginLayout->setObjectName(QStringLiteral("verticalLayout_4"));
    loginLayout->addItem(vSpacer());
    auto *loginIconRow = new QHBoxLayout;
    loginIconRow->setObjectName(QStringLiteral("horizontalLayout_4"));
    loginIconRow->addItem(hSpacer());
    logInAiIcon80 = iconLabel(page, "logInAiIcon80", 80);
    logInAiIcon80->setAlignment(Qt::AlignCenter);
    loginIconRow->addWidget(logInAiIcon80);
    loginIconRow->addItem(hSpacer());
    loginLayout->addLayout(loginIconRow);
    welcomeLabel = new QLabel(page);
    welcomeLabel->setObjectName(QStringLiteral("welcomeLabel"));
    QFont bold = welcomeLabel->font();
    bold.setWeight(QFont::Bold);
    welcomeLabel->setFont(bold);
    welcomeLabel->setAlignment(Qt::AlignCenter);
    loginLayout->addWidget(welcomeLabel);
    auto *loginRow = new QHBoxLayout;
    loginRow->setObjectName(QStringLiteral("horizontalLayout_6"));
    loginRow->addItem(hSpacer());
    aiLogin = new QPushButton(page);
    aiLogin->setObjectName(QStringLiteral("aiLogin"));
    aiLogin->setFixedSize(147, 32);
    loginRow->addWidget(aiLogin);
    loginRow->addItem(hSpacer());
    loginLayout->addLayout(loginRow);
    loginLayout->addItem(vSpacer());
    label_9 = new QLabel(page);
    label_9->setObjectName(QStringLiteral("label_9"));
    label_9->setWordWrap(true);
    loginLayout->addWidget(label_9);
    aiStackedWidget->addWidget(page);

    page_2 = new QWidget;
    page_2->setObjectName(QStringLiteral("page_2"));
    auto *startLayout = new QVBoxLayout(page_2);
    startLayout->setObjectName(QStringLiteral("verticalLayout_3"));
    startLayout->addItem(vSpacer(137));
    auto *startIconRow = new QHBoxLayout;
    startIconRow->setObjectName(QStringLiteral("horizontalLayout_5"));
    startIconRow->addItem(hSpacer());
    beginAiIcon80 = iconLabel(page_2, "beginAiIcon80", 80);
    beginAiIcon80->setAlignment(Qt::AlignCenter);
    startIconRow->addWidget(beginAiIcon80);
    startIconRow->addItem(hSpacer());
    startLayout->addLayout(startIconRow);
    helloLabel = new QLabel(page_2);
    helloLabel->setObjectName(QStringLiteral("helloLabel"));
    helloLabel->setAlignment(Qt::AlignCenter);
    startLayout->addWidget(helloLabel);
    label_3 = new QLabel(page_2);
    label_3->setObjectName(QStringLiteral("label_3"));
    label_3->setAlignment(Qt::AlignCenter);
    label_3->setWordWrap(true);
    startLayout->addWidget(label_3);
    startLayout->addItem(vSpacer(137));
    fileLabel = new FileLabel(page_2);
    fileLabel->setObjectName(QStringLiteral("fileLabel"));
    startLayout->addWidget(fileLabel);
    auto *startRow = new QVBoxLayout;
    startRow->setObjectName(QStringLiteral("verticalLayout_5"));
    startButton = new QPushButton(page_2);
    startButton->setObjectName(QStringLiteral("startButton"));
    startButton->setFixedHeight(36);
    startButton->setMaximumWidth(280);
    startRow->addWidget(startButton);
    startLayout->addLayout(startRow);
    aiStackedWidget->addWidget(page_2);

    page_3 = new QWidget;
    page_3->setObjectName(QStringLiteral("page_3"));
    auto *chatLayout = new QVBoxLayout(page_3);
    chatLayout->setObjectName(QStringLiteral("verticalLayout"));
    // Not a plain QListView: this one wraps its bubbles again when its width changes.
    aiListView = new AiListView(page_3);
    aiListView->setObjectName(QStringLiteral("aiListView"));
    chatLayout->addWidget(aiListView);
    aiTextEdit = new QTextEdit(page_3);
    aiTextEdit->setObjectName(QStringLiteral("aiTextEdit"));
    aiTextEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // slotTextChanged moves the height between these same limits, 40 and 144, so the numbers there
    // must follow.
    aiTextEdit->setMinimumHeight(40);
    aiTextEdit->setMaximumHeight(144);
    aiTextEdit->setContextMenuPolicy(Qt::NoContextMenu);
    aiTextEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chatLayout->addWidget(aiTextEdit);
    aiStackedWidget->addWidget(page_3);

    body->addWidget(aiStackedWidget);
    verticalLayout_2->addWidget(aiframe);
    retranslateUi(frame);
    // Set before the constructor connects currentChanged, so slotCurrentChanged does not run for
    // this first choice.
    aiStackedWidget->setCurrentIndex(kPageStart);
}

void AiFrameForm::retranslateUi(QFrame *frame)
{
    // The texts are looked up through AiFrame::tr, so their translations belong to AiFrame's
    // context.
    frame->setWindowTitle(QStringLiteral("Widget"));
    netError->setText(QString());
    netErrorText->setText(AiFrame::tr("Current network error, please try again later"));
    aiIcon20->setText(QString());
    label->setText(AiFrame::tr("Corvandell AI"));
    AiOption->setText(QString());
    AiClose->setText(QString());
    logInAiIcon80->setText(QString());
    welcomeLabel->setText(AiFrame::tr("Welcome to Corvandell AI"));
    aiLogin->setText(AiFrame::tr("Log In Or Sign up"));
    label_9->setText(AiFrame::tr(
        "Corvandell AI is a document-based artificial intelligence assistant that helps you read documents better by "
        "providing intelligent tips and suggestions. You can also summarize and communicate documents through it. "
        "With continuous improvement and enhancement of its functions and capabilities, it will become your reliable "
        "PDF AI assistant"));
    beginAiIcon80->setText(QString());
    helloLabel->setText(AiFrame::tr("Hello, I'm Corvandell PDF AI"));
    label_3->setText(AiFrame::tr(
        "To use AI, you need to upload the document to Corvandell PDF Cloud. After uploading, you can summarize the "
        "document and quickly understand the content of the PDF through Q&A"));
    startButton->setText(AiFrame::tr("Start"));
}

AiFrame::AiFrame(const QSharedPointer<DocBusinessController> &controller, QWidget *parent) : QFrame(parent)
{
    m_ui = new AiFrameForm;
    m_aiManager = new AiManager(controller, this);
    m_imageTimer = new QTimer(this);
    m_appendTimer = new QTimer(this);

    m_ui->setupUi(this);
    m_ui->beginAiIcon80->setPixmap(QPixmap(QStringLiteral(":/img/ai/aiIcon80.svg")));
    m_ui->logInAiIcon80->setPixmap(QPixmap(QStringLiteral(":/img/ai/aiIcon80.svg")));
    m_ui->aiIcon20->setPixmap(QPixmap(QStringLiteral(":/img/ai/aiIcon20.svg")));
    m_ui->AiClose->setIcon(QIcon(QStringLiteral(":/img/ai/aiFileClose.png")));
    m_ui->AiOption->setIcon(QIcon(QStringLiteral(":/img/ai/option.svg")));
    // Without a controller the file label is filled from a default PdfDocInfo.
    const PdfDocInfo info = controller ? controller->docInfo() : PdfDocInfo();
    m_ui->fileLabel->setFileName(info.filePath);
    m_ui->fileLabel->setPageNumber(info.pageCount);
    m_ui->fileLabel->setFileCloseButtonHidden(true);
    m_optionMenu = new VyxMenu(this);
    m_ui->AiOption->setMenu(m_optionMenu);
    QAction *clear =
        m_optionMenu->addAction(QIcon(QStringLiteral(":/img/ai/clearConversation.svg")), tr("Clear Conversation"));
    m_ui->netErrorFrame->hide();
    m_ui->netError->setPixmap(QPixmap(QStringLiteral(":/img/ai/netError.svg")));

    QListView *list = m_ui->aiListView;
    m_model = new AiDataItemModel(this);
    list->setModel(m_model);
    // The delegate's eventFilter acts only on an object with this name. The viewport carries it
    // because that is where the list's mouse events arrive.
    list->viewport()->setProperty("initName", QStringLiteral("aiListView"));
    m_delegate = new AiDelegate(list, this);
    list->setItemDelegate(m_delegate);
    list->setAutoScroll(false);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setEditTriggers(QAbstractItemView::DoubleClicked);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setResizeMode(QListView::Adjust);
    list->setAttribute(Qt::WA_InputMethodEnabled, false);
    list->viewport()->setAttribute(Qt::WA_InputMethodEnabled, false);
    // Without tracking, moves would arrive only while a button is held, and neither the copy icon
    // nor the selection editor would follow the mouse.
    list->viewport()->setMouseTracking(true);
    list->viewport()->installEventFilter(m_delegate);

    QTextEdit *box = m_ui->aiTextEdit;
    box->installEventFilter(this);
    box->setPlaceholderText(tr("Ask something......"));
    // The wrap width itself is set in eventFilter on each resize, so that the text stays clear of
    // the send button.
    box->setLineWrapMode(QTextEdit::FixedPixelWidth);
    // Questions can be typed only once slotCreateSocket reports a connection.
    box->setEnabled(false);
    box->setFixedHeight(40);
    // A child of the box and not part of a layout: it floats over the text, and eventFilter places
    // it.
    m_sendButton = new QPushButton(box);
    m_sendButton->setObjectName(QStringLiteral("sendButton"));
    m_sendButton->setFixedSize(28, 28);
    m_sendButton->installEventFilter(this);
    list->verticalScrollBar()->setSingleStep(30);
    list->verticalScrollBar()->setInvertedAppearance(false);

    connect(box, &QTextEdit::textChanged, this, &AiFrame::slotTextChanged);
    connect(m_ui->aiStackedWidget, &QStackedWidget::currentChanged, this, &AiFrame::slotCurrentChanged);
    connect(m_ui->aiLogin, &QPushButton::clicked, this, &AiFrame::slotLogInButtonClicked);
    connect(m_ui->startButton, &QPushButton::clicked, this, &AiFrame::slotStartClicked);
    connect(m_ui->AiClose, &QPushButton::clicked, this, &AiFrame::closeView);
    // actionTriggered comes from the user's scrolling and not from setValue, so the panel's own
    // scrollToBottom does not ask for history.
    connect(list->verticalScrollBar(), &QScrollBar::actionTriggered, this, &AiFrame::slotGetHistory);
    connect(m_imageTimer, &QTimer::timeout, this, &AiFrame::slotUpdateImage);
    connect(m_sendButton, &QPushButton::clicked, this, &AiFrame::slotSendMessageClicked);
    connect(clear, &QAction::triggered, this, &AiFrame::slotClearConversationClicked);
    connect(m_delegate, &AiDelegate::signalCopyClicked, this, [](const QModelIndex &index) {
        QApplication::clipboard()->setText(index.data(Qt::DisplayRole).toString());
    });
    connect(m_delegate, &AiDelegate::signalRetryClicked, this, [this](const QModelIndex &index) {
        // Asked again only when a question could be typed now: not while an answer is awaited or streams in.
        const QString text = index.data(Qt::DisplayRole).toString();
        if (m_ui->aiTextEdit->isEnabled() && !text.isEmpty())
            askQuestion(text);
    });
    connect(m_aiManager, &AiManager::signalTextReceived, this, &AiFrame::slotStartAppendMessage);
    connect(m_aiManager, &AiManager::signalHistoryResult, this, &AiFrame::slotHistoryResult);
    connect(m_aiManager, &AiManager::signalFileSaveAndAnalysis, this, &AiFrame::slotFileSaveAndAnalysis);
    connect(m_aiManager, &AiManager::signalMessageTimerOut, this, &AiFrame::slotMessageTimerOut);
    connect(m_aiManager, &AiManager::singalCreateSocket, this, &AiFrame::slotCreateSocket);
    connect(m_aiManager, &AiManager::signalClearHistorySuccess, this, &AiFrame::slotClearHistorySuccess);
    connect(m_aiManager, &AiManager::signalOssUploadResult, this, &AiFrame::slotOssUploadReslut);
    connect(m_aiManager, &AiManager::signalNetError, this, &AiFrame::slotNetError);
    // Sign-ins are followed only if the account centre exists by now; it is not looked for again
    // later.
    if (const std::shared_ptr<UserRightsCenter> center = account())
        connect(center.get(), &UserRightsCenter::loginStateChange, this, &AiFrame::updateStatus);
    connect(m_appendTimer, &QTimer::timeout, this, &AiFrame::appendGptMessage);
    // One handler for every upload this panel starts: it acts only while it waits for this document's id.
    if (const std::shared_ptr<CloudManager> cloud = Singleton<CloudManager>::instance())
        connect(cloud.get(), &CloudManager::signalFileId, this, &AiFrame::onFileId);

    // A signed-in user whose document already has a cloud id gets the earlier conversation at
    // once. Mode 0 marks this first request, and "0" stands where slotGetHistory later passes the
    // id of the oldest question shown.
    if (m_aiManager->checkLogin()) {
        m_ui->aiStackedWidget->setCurrentIndex(kPageStart);
        if (controller && !controller->fileId().isEmpty()) {
            m_historyMode = 0;
            m_aiManager->getHistory(controller->fileId(), QStringLiteral("0"));
        }
    } else {
        m_ui->aiIcon20->hide();
        m_ui->label->hide();
        m_ui->AiOption->hide();
        m_ui->aiStackedWidget->setCurrentIndex(kPageLogin);
    }
}

AiFrame::~AiFrame()
{
    delete m_ui;
}

void AiFrame::setTimerIntervals(int appendMs, int imageMs)
{
    // Used at the next start of each timer; one already running keeps its interval.
    m_appendMs = appendMs;
    m_imageMs = imageMs;
}

QString AiFrame::documentPath() const
{
    // Empty without a controller. onFileId and slotOssUploadReslut compare the path of an incoming
    // result with this one.
    const QSharedPointer<DocBusinessController> controller = m_aiManager->getDocBc();
    return controller ? controller->docInfo().filePath : QString();
}

void AiFrame::scrollToBottom()
{
    m_ui->aiListView->scrollToBottom();
}

void AiFrame::relayout()
{
    // The model sends no signal for a text edited through rowData, so the list is told here to ask
    // for the sizes again. Scrolling comes second because the end is known only after that.
    m_ui->aiListView->doItemsLayout();
    scrollToBottom();
}

void AiFrame::slotLogInButtonClicked()
{
    Singleton<GaDealer>::instance()->sendGaData(QStringLiteral("LoginPage"), QStringLiteral("PageSource"),
                                                QStringLiteral("FromAIChat"), false);
    if (!ServiceSetup::ensureConfigured(ServiceSetup::Service::Ai))
        return;
    UserRightsCenter::instance()->getLoginPop(QPoint(0, 0));
}

void AiFrame::updateStatus(bool signedIn)
{
    // A sign-in moves the panel on only from the login page; a panel already on the start or chat
    // page stays there. Signing out leads to the login page from wherever it is.
    if (!signedIn)
        m_ui->aiStackedWidget->setCurrentIndex(kPageLogin);
    else if (m_ui->aiStackedWidget->currentIndex() == kPageLogin)
        m_ui->aiStackedWidget->setCurrentIndex(kPageStart);
}

void AiFrame::slotCurrentChanged(int index)
{
    const bool visible = index != kPageLogin;
    m_ui->aiIcon20->setVisible(visible);
    m_ui->label->setVisible(visible);
    m_ui->AiOption->setVisible(visible);
}

void AiFrame::slotStartClicked()
{
    const QSharedPointer<DocBusinessController> controller = m_aiManager->getDocBc();
    if (!controller)
        return;
    // Without changes the start goes on directly. With changes this method at most asks for a
    // save, and slotStartAi is not called on that path.
    if (!controller->isModify()) {
        slotStartAi();
        return;
    }
    const QString name = QFileInfo(PdfCommon::ParseFileName(controller->docInfo().filePath, nullptr)).fileName();
    QPointer<AiFrame> self(this);
    const int answer = DialogMgr::QuestionExec(tr("Corvandell PDF"),
                                               tr("Do you want to save changes to \"%1\" before Start?").arg(name),
                                               TextDialogWidget::TxtDlgType(1), 0x3100);
    // Only the answer 0x1000 leads to the save; with another answer nothing has changed and the
    // start page stays. self is tested first because the panel may have been closed while the
    // question was open.
    if (!self || answer != 0x1000)
        return;
    if (controller->signalCenter())
        Q_EMIT controller->signalCenter()->saveFile(SaveActionAi);
}

void AiFrame::slotStartAi()
{
    const QSharedPointer<DocBusinessController> controller = m_aiManager->getDocBc();
    if (!controller)
        return;
    QPointer<AiFrame> self(this);
    appConfig *config = Singleton<PDFClientConfig>::instance()->appCfg();
    SaveParamStruct param = config->getSaveParam();
    // The policy is asked for until it is agreed to once; the agreement is stored in the save
    // parameters.
    if (!param.aiPolicy) {
        const int answer = DialogMgr::DialogExec(QSharedPointer<AiPrivacyPolicyDialog>::create(), 0x500, {tr("Agree")});
        if (!self || answer != 0)
            return;
        // Read again because other code may have changed the settings while the dialog was open;
        // writing back the older copy would undo that.
        param = config->getSaveParam();
        param.aiPolicy = true;
        config->setSaveParam(param);
    }
    // Nothing of a document whose text may not be copied leaves the machine.
    if (!controller->checkPermissionWidthUI(PermissionKind::CopyText, QString()) || !self)
        return;
    if (controller->isEmptyFile()) {
        const int answer = DialogMgr::InforExec(
            tr("Corvandell PDF"),
            tr("This seems to be a blank file. The file may not be parsed correctly. Are you sure you want to "
               "continue?"),
            TextDialogWidget::TxtDlgType(1), 0x100, {tr("Continue"), tr("Cancel")});
        if (!self || answer != 0)
            return;
    }
    // The answers follow the button list: 0 goes on with AI, 1 turns to OCR. Both 0x100 and other
    // values end the start.
    if (controller->checkScanFile()) {
        const int answer = DialogMgr::InforExec(
            tr("Corvandell PDF"),
            tr("The current file seems to be a scanned document.It is recommended to perform OCR recognition before "
               "using AI."),
            TextDialogWidget::TxtDlgType(1), 0x100, {tr("Continue"), tr("OCR")});
        if (!self || answer == 0x100)
            return;
        if (answer == 1) {
            const QSharedPointer<OcrDownloadProcess> download = OcrDownloadProcess::getInstance();
            // When a download is reported under way, its window is brought up and no OCR is
            // requested.
            if (download && download->isDownload())
                download->show();
            else if (controller->signalCenter())
                Q_EMIT controller->signalCenter()->startOcr();
            return;
        }
        if (answer != 0)
            return;
    }
    m_ui->aiStackedWidget->setCurrentIndex(kPageChat);
    // The row has to exist before startFileAnalysis runs, which rewrites row 0 and takes an empty
    // list for a failure.
    m_model->addData(makeRow(AiMessageData::Tip, tr("Uploading..."), QString()));
    m_imageTimer->start(m_imageMs);
    startFileAnalysis();
}

void AiFrame::startFileAnalysis()
{
    const QSharedPointer<DocBusinessController> controller = m_aiManager->getDocBc();
    const QString fileId = controller ? controller->fileId() : QString();
    // A document with a cloud id is not uploaded again and goes straight to the analysis.
    if (!fileId.isEmpty()) {
        if (AiMessageData *first = m_model->rowData(0)) {
            first->aiText = tr("Processing...");
            relayout();
            m_aiManager->fileSaveAndAnalysis(fileId);
        } else {
            qWarning() << "AiFrame::startFileAnalysis the list is empty";
            slotNetError();
        }
        return;
    }
    // Raised before the upload starts, since onFileId ignores an id that arrives while this is
    // false.
    m_awaitingFileId = true;
    if (const std::shared_ptr<CloudManager> cloud = Singleton<CloudManager>::instance())
        cloud->uploadFile(documentPath(), QString(), QString());
}

void AiFrame::onFileId(const QString &localPath, const QString &fileId)
{
    // The cloud manager can report files other than this one, so the path must match as well as
    // the flag.
    if (!m_awaitingFileId || localPath != documentPath())
        return;
    // Lowered at once, so a second report of the same file does not start a second analysis.
    m_awaitingFileId = false;
    const QSharedPointer<DocBusinessController> controller = m_aiManager->getDocBc();
    // The socket, the history and the clearing name the document by this id.
    if (controller && controller->fileId().isEmpty())
        controller->setFileId(fileId);
    // The waiting row may be gone by now, for example after the conversation was cleared during
    // the upload. There is then no row for the answer, and the start is given up.
    if (m_model->rowCount() > 0) {
        m_aiManager->fileSaveAndAnalysis(fileId);
    } else {
        qWarning() << "AiFrame::onFileId the list is empty";
        slotNetError();
    }
}

void AiFrame::slotFileSaveAndAnalysis(bool ok, const QString &)
{
    if (!ok) {
        QPointer<AiFrame> self(this);
        DialogMgr::InforExec(tr("Corvandell PDF"), tr("Oops, Corvandell PDF AI cannot parse the current document"),
                             TextDialogWidget::TxtDlgType(1), 0x300);
        if (!self)
            return;
        // Takes back what slotStartAi set up, so that the next start again finds an empty list and
        // its waiting row becomes row 0.
        m_imageTimer->stop();
        m_model->clear();
        m_ui->aiStackedWidget->setCurrentIndex(kPageStart);
        return;
    }
    if (!m_aiManager->connectStatus()) {
        // Must come before the socket is made: this flag, still false on connection, is what makes
        // slotCreateSocket ask for the summary.
        m_skipSummary = false;
        m_aiManager->createDataRecvWebSocket();
    }
}

void AiFrame::slotCreateSocket(bool connected)
{
    // The summary is requested once for a start. The flag is raised right away, a reconnection is
    // left out, and after history has been loaded the flag is already set.
    if (!m_skipSummary && connected && !m_aiManager->getIsReConnect()) {
        // A conversation that begins with this summary has no older part to load.
        m_hasMoreHistory = false;
        m_skipSummary = true;
        if (m_model->rowCount() == 0) {
            qWarning() << "AiFrame::slotCreateSocket 0 == m_model->rowCount fileId isEmpty";
            slotNetError();
            return;
        }
        // The count was checked just above, so row 0 exists. It still holds the waiting text, and
        // appendGptMessage later turns it into the answer.
        m_model->rowData(0)->aiText = tr("Summering...");
        relayout();
        m_aiManager->sendMessage(tr("summarize"));
        // Keeps the question box locked in the lines below, until the end of the summary arrives.
        m_summaryStreaming = true;
    }
    if (connected) {
        m_ui->netErrorFrame->hide();
        // A reconnection outside a summary unlocks the box again.
        setQuestionBoxEnabled(!m_summaryStreaming);
        return;
    }
    // The rest of a summary cut off here does not come any more.
    m_summaryStreaming = false;
    if (m_appendTimer->isActive()) {
        // An answer cut off here: the pieces that came are shown, with a word that the rest is missing, so that
        // the row is not taken for the whole answer; it is complete as it stands.
        appendGptMessage();
        // appendGptMessage stops the timer only at the end marker; after a cut the marker may not
        // come, so it is stopped here.
        m_appendTimer->stop();
        AiMessageData *answer = m_model->rowData(m_model->rowCount() - 1);
        // An answer whose end marker was among the pieces just drained is selectable by now and
        // gets no note.
        if (answer && answer->roleType == AiMessageData::Answer && !answer->selectable) {
            answer->aiText += QStringLiteral("\n\n") + tr("(The connection was lost; the rest of the answer is missing.)");
            answer->selectable = true;
            relayout();
        }
    }
    // Every failed attempt reports the loss again: only the bar shows it, no box.
    const int last = m_model->rowCount() - 1;
    // A status row still waiting at the end will get no answer, so it goes, together with the
    // timer that turned its icon.
    if (last >= 0 && m_model->rowData(last)->roleType == AiMessageData::Tip) {
        m_model->removeData(last);
        m_imageTimer->stop();
    }
    m_ui->netErrorFrame->show();
    // Stays locked until slotCreateSocket is called with a connection.
    setQuestionBoxEnabled(false);
}

void AiFrame::slotHistoryResult(bool ok, const HistoryData &data)
{
    if (!ok) {
        QPointer<AiFrame> self(this);
        DialogMgr::InforExec(tr("Corvandell PDF"), tr("Oops, failed to get history, please try again"),
                             TextDialogWidget::TxtDlgType(1), 0x300);
        if (!self)
            return;
        // Back to the start page, from which the user can begin anew without the earlier
        // conversation.
        m_ui->aiStackedWidget->setCurrentIndex(kPageStart);
        m_ui->startButton->setEnabled(true);
        return;
    }
    // Mode 0 is the first request. An empty result then means that this document has not been
    // talked about yet.
    if (m_historyMode == 0 && data.messages.isEmpty()) {
        // A start made meanwhile keeps its page.
        if (m_ui->aiStackedWidget->currentIndex() == kPageChat)
            return;
        m_ui->aiStackedWidget->setCurrentIndex(kPageStart);
        m_ui->startButton->setEnabled(true);
        return;
    }
    m_ui->aiStackedWidget->setCurrentIndex(kPageChat);
    // Each record is put at row 0, so the batch is taken as newest first: c, b, a ends up as a, b,
    // c above the rows already there. The model owns the records from here on.
    for (AiMessageData *record : data.messages)
        m_model->insertData(0, record);
    if (!m_aiManager->connectStatus())
        m_aiManager->createDataRecvWebSocket();
    // With a conversation on show, a new connection only unlocks the box and asks for no summary.
    m_skipSummary = true;
    m_hasMoreHistory = !data.isEnd;
    QListView *list = m_ui->aiListView;
    // The first batch shows its end, the newest message. Older batches must keep the reader's
    // place and go on below.
    if (m_historyMode != 1) {
        relayout();
        return;
    }
    // slotGetHistory took this connection off while its request ran. UniqueConnection keeps it
    // from being made twice.
    connect(list->verticalScrollBar(), &QScrollBar::actionTriggered, this, &AiFrame::slotGetHistory,
            Qt::UniqueConnection);
    // The new rows need their positions before the list can scroll to one of them.
    list->doItemsLayout();
    // With 10 records put in front, the row that was at the top is now row 10. Scrolling to it
    // keeps the same message in view.
    list->scrollTo(m_model->index(int(data.messages.size()), 0), QAbstractItemView::PositionAtTop);
}

void AiFrame::slotGetHistory()
{
    if (!m_hasMoreHistory)
        return;
    QScrollBar *bar = m_ui->aiListView->verticalScrollBar();
    // Where the action moves the bar to: its value follows only after this signal.
    const int position = bar->sliderPosition();
    // The upper quarter of the range loads more: with a maximum of 1000, positions 0 to 249 do.
    // Position 0 is let through by itself because with a maximum of 0 the second test would refuse
    // it.
    if (position != 0 && position >= bar->maximum() / 4)
        return;
    if (m_model->rowCount() == 0)
        return;
    qInfo() << "AiFrame::slotGetHistory";
    // Tells slotHistoryResult to keep the reader's place instead of jumping to the end.
    m_historyMode = 1;
    // Taken off while the request runs, so that further scrolling does not ask for the same batch
    // again; slotHistoryResult connects it anew once the rows are in.
    disconnect(bar, &QScrollBar::actionTriggered, this, &AiFrame::slotGetHistory);
    const QSharedPointer<DocBusinessController> controller = m_aiManager->getDocBc();
    // Row 0 is the oldest row shown, so its question id marks where the older part continues.
    m_aiManager->getHistory(controller ? controller->fileId() : QString(), m_model->rowData(0)->questionId);
}

void AiFrame::slotSendMessageClicked()
{
    QTextEdit *box = m_ui->aiTextEdit;
    const QString text = box->toPlainText();
    // An empty box sends nothing, so Return in it has no effect.
    if (text.isEmpty())
        return;
    box->clear();
    askQuestion(text);
}

void AiFrame::askQuestion(const QString &text)
{
    m_model->addData(makeRow(AiMessageData::Question, text, now()));
    m_aiManager->sendMessage(text);
    // The waiting row is added only on a live connection, as it is the row that appendGptMessage
    // turns into the answer. The box is locked along with it, so one question is under way at a
    // time.
    if (m_aiManager->connectStatus()) {
        m_model->addData(makeRow(AiMessageData::Tip, tr("I'll think about it again..."), now()));
        setQuestionBoxEnabled(false);
    }
    scrollToBottom();
    m_imageTimer->start(m_imageMs);
}

void AiFrame::setQuestionBoxEnabled(bool enabled)
{
    QTextEdit *box = m_ui->aiTextEdit;
    QListView *list = m_ui->aiListView;
    if (!enabled && box->hasFocus()) {
        // Disabled with the focus, the box would pass it on to the next widget, the document, which would then
        // take the keys typed for the box (Space pages down).
        list->setFocus(Qt::OtherFocusReason);
        // Noted only if the list really took the focus, since only then is there something to give
        // back.
        m_boxFocusParked = list->hasFocus();
    }
    box->setEnabled(enabled);
    if (!enabled)
        return;
    // The focus returns only if it still lies on the list. A user who has meanwhile clicked
    // elsewhere keeps it there.
    if (m_boxFocusParked && list->hasFocus())
        box->setFocus(Qt::OtherFocusReason);
    m_boxFocusParked = false;
}

void AiFrame::slotStartAppendMessage()
{
    // A running drain keeps its beat: restarted on every piece, it would not tick until the stream paused.
    if (!m_appendTimer->isActive())
        m_appendTimer->start(m_appendMs);
}

void AiFrame::appendGptMessage()
{
    // Every piece that came since the last tick, up to the end of the answer: the list is relaid once.
    const QStringList pieces = m_aiManager->takeMessages();
    // The marker is a piece of its own and not part of the text: "Hel", "lo", "DONE" add "Hello"
    // and end the answer.
    const bool done = !pieces.isEmpty() && pieces.last() == QLatin1String("DONE");
    const int lastRow = m_model->rowCount() - 1;
    AiMessageData *last = m_model->rowData(lastRow);
    // After a clear there may be no row. The end of the answer is still handled below, so the
    // timer stops and the box is unlocked.
    if (last) {
        // The waiting row becomes the answer in place. Its text is dropped before the first piece
        // is added, and it stays unselectable so that no editor opens over a text that still
        // grows.
        if (last->roleType == AiMessageData::Tip) {
            m_imageTimer->stop();
            last->selectable = false;
            last->time = now();
            last->aiText.clear();
            last->roleType = AiMessageData::Answer;
        }
        // The marker, if present, is last, so the loop stops one short of it.
        for (int i = 0; i < pieces.size() - (done ? 1 : 0); ++i)
            last->aiText += pieces.at(i);
        if (done)
            last->selectable = true;
        relayout();
    }
    if (done) {
        m_appendTimer->stop();
        m_summaryStreaming = false;
        setQuestionBoxEnabled(true);
        if (const std::shared_ptr<UserRightsCenter> center = account())
            center->userDataRenewal(0);
    }
}

void AiFrame::slotUpdateImage()
{
    const int last = m_model->rowCount() - 1;
    if (last < 0)
        return;
    // Only the last row is repainted, since that is where a waiting row stands; each paint turns
    // its icon by a degree.
    m_ui->aiListView->viewport()->update(m_ui->aiListView->visualRect(m_model->index(last, 0)));
}

void AiFrame::slotMessageTimerOut()
{
    const int last = m_model->rowCount() - 1;
    if (last < 0) {
        qWarning() << "AiFrame::slotMessageTimerOut() m_model->rowCount() < 1";
        return;
    }
    AiMessageData *record = m_model->rowData(last);
    if (record->status != AiMessageData::TimedOut)
        record->status = AiMessageData::TimedOut;
    // The status is written past the model, which sends no signal for it, so the repaint is asked
    // for by hand.
    m_ui->aiListView->viewport()->update();
    scrollToBottom();
}

void AiFrame::slotClearConversationClicked()
{
    // The rows stay until slotClearHistorySuccess reports the outcome, so a failed request loses
    // nothing on screen.
    m_aiManager->clearHistory();
}

void AiFrame::slotClearHistorySuccess(bool ok)
{
    if (!ok) {
        DialogMgr::InforExec(tr("Corvandell PDF"),
                             tr("Failed to clear the conversation for this file. Please try again."),
                             TextDialogWidget::TxtDlgType(1), 0x500);
        return;
    }
    // The rest of an answer under way has no row to go to any more.
    m_aiManager->discardAnswer();
    // Both timers work on the last row, which is about to go.
    m_appendTimer->stop();
    m_imageTimer->stop();
    m_model->clear();
    m_summaryStreaming = false;
    // An answer cut off here brings no end marker that would unlock the box, so it is unlocked now
    // if the socket is connected.
    setQuestionBoxEnabled(m_aiManager->connectStatus());
}

void AiFrame::slotOssUploadReslut(bool ok, const CloudFilePropInfo &file)
{
    // Acts only on a failed upload of this document. A successful one goes on through onFileId,
    // when the id arrives.
    if (ok || file.localProp.filePath != documentPath())
        return;
    // A late id must not start the analysis after the panel has gone back to the start page.
    m_awaitingFileId = false;
    m_imageTimer->stop();
    m_model->clear();
    m_ui->aiStackedWidget->setCurrentIndex(kPageStart);
}

void AiFrame::slotNetError()
{
    // Boxes run their own loop, in which further errors may arrive: one box at a time.
    if (m_netErrorShown)
        return;
    m_netErrorShown = true;
    QPointer<AiFrame> self(this);
    DialogMgr::InforExec(tr("Corvandell PDF"), tr("The network is not connected, Unable to parse document."),
                         TextDialogWidget::TxtDlgType(1), 0x200);
    if (!self)
        return;
    m_netErrorShown = false;
    // Undoes the start under way: with the rows gone and the timer stopped, the next start adds
    // its waiting row as row 0 again.
    m_ui->aiStackedWidget->setCurrentIndex(kPageStart);
    m_imageTimer->stop();
    m_model->clear();
    m_summaryStreaming = false;
}

void AiFrame::slotTextChanged()
{
    QTextEdit *box = m_ui->aiTextEdit;
    // The box grows with its text between 40 and 144 px: a document 70 px high gives 70, one of
    // 200 gives 144 and scrolls. The resize this causes reaches eventFilter, which moves the send
    // button.
    int height = int(box->document()->size().height());
    if (height > 144)
        height = 144;
    if (height <= 40)
        height = 40;
    box->setFixedHeight(height);
}

bool AiFrame::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_ui->aiTextEdit || watched == m_sendButton) && event->type() == QEvent::MouseButtonPress &&
        !m_ui->aiTextEdit->isEnabled()) {
        // A click on the disabled box has given the focus to the first window part that takes it, the document:
        // the keys typed next are meant for the box, so the focus waits on the answers list instead.
        m_ui->aiListView->setFocus(Qt::MouseFocusReason);
        // The flag that setQuestionBoxEnabled uses, so the focus goes to the box as soon as it is
        // unlocked.
        m_boxFocusParked = m_ui->aiListView->hasFocus();
    }
    if (watched == m_ui->aiTextEdit) {
        if (event->type() == QEvent::Resize) {
            const QSize size = static_cast<QResizeEvent *>(event)->size();
            // Keeps 60 px on the right clear for the button. In a box 300 px wide the text wraps
            // at 240, and the button, 28 px wide, starts at 260.
            m_ui->aiTextEdit->setLineWrapColumnOrWidth(size.width() - 60);
            m_sendButton->move(size.width() - m_sendButton->width() - 12, size.height() - m_sendButton->height() - 6);
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Modifiers are not looked at, so Shift with Return sends as well. Returning true
            // keeps the line break out of the box.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                slotSendMessageClicked();
                return true;
            }
        }
    }
    return QFrame::eventFilter(watched, event);
}
