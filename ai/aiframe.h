#pragma once

#include "ai/historydata.h"
#include "cloud/cloudfilepropinfo.h"

#include <QFrame>
#include <QSharedPointer>

class AiDataItemModel;
class AiDelegate;
class AiManager;
class DocBusinessController;
class FileLabel;
class QHBoxLayout;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QTextEdit;
class QTimer;
class QVBoxLayout;
class VyxMenu;

// The widgets of the AI panel; the panel makes and owns them.
struct AiFrameForm
{
    QVBoxLayout *verticalLayout_2 = nullptr;
    QFrame *netErrorFrame = nullptr;
    QLabel *netError = nullptr;
    QLabel *netErrorText = nullptr;
    QFrame *aiframe = nullptr;
    QLabel *aiIcon20 = nullptr;
    QLabel *label = nullptr;
    QPushButton *AiOption = nullptr;
    QPushButton *AiClose = nullptr;
    QStackedWidget *aiStackedWidget = nullptr;
    QWidget *page = nullptr;
    QLabel *logInAiIcon80 = nullptr;
    QLabel *welcomeLabel = nullptr;
    QPushButton *aiLogin = nullptr;
    QLabel *label_9 = nullptr;
    QWidget *page_2 = nullptr;
    QLabel *beginAiIcon80 = nullptr;
    QLabel *helloLabel = nullptr;
    QLabel *label_3 = nullptr;
    FileLabel *fileLabel = nullptr;
    QPushButton *startButton = nullptr;
    QWidget *page_3 = nullptr;
    QListView *aiListView = nullptr;
    QTextEdit *aiTextEdit = nullptr;

    void setupUi(QFrame *frame);
    void retranslateUi(QFrame *frame);
};

// The AI assistant page of a document tab's right-hand panel: sign-in page, start page (consent, document checks,
// upload or the known cloud file id, analysis, socket, summary), and the chat with its streamed answers, history
// paging and clearing. GUI thread only; lives as long as the tab's right-hand stack.
class AiFrame : public QFrame
{
    Q_OBJECT
public:
    AiFrame(const QSharedPointer<DocBusinessController> &controller, QWidget *parent = nullptr);
    ~AiFrame() override;

    AiManager *aiManager() const { return m_aiManager; }
    AiDataItemModel *model() const { return m_model; }
    const AiFrameForm &form() const { return *m_ui; }
    QPushButton *sendButton() const { return m_sendButton; }
    // The 20 ms drain and 5 ms repaint intervals; benchmarks and tests may change them.
    void setTimerIntervals(int appendMs, int imageMs);

Q_SIGNALS:
    void closeView();

public Q_SLOTS:
    void slotLogInButtonClicked();
    void slotStartClicked();
    void slotSendMessageClicked();
    void slotStartAppendMessage();
    void slotStartAi();
    void slotHistoryResult(bool ok, const HistoryData &data);
    void slotCurrentChanged(int index);
    void slotMessageTimerOut();
    void slotCreateSocket(bool connected);
    void slotFileSaveAndAnalysis(bool ok, const QString &data);
    void slotClearConversationClicked();
    void slotClearHistorySuccess(bool ok);
    void slotOssUploadReslut(bool ok, const CloudFilePropInfo &file);
    void slotNetError();
    void slotGetHistory();
    void slotUpdateImage();
    void appendGptMessage();
    void slotTextChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateStatus(bool signedIn);
    void startFileAnalysis();
    void onFileId(const QString &localPath, const QString &fileId);
    QString documentPath() const;
    void scrollToBottom();
    void relayout();
    // Adds the question and its waiting row and sends it.
    void askQuestion(const QString &text);
    // Enables or disables the question box; a box that loses the focus this way hands it to the answers list, and
    // gets it back when it is enabled again.
    void setQuestionBoxEnabled(bool enabled);

    AiFrameForm *m_ui = nullptr;
    AiManager *m_aiManager = nullptr;
    AiDataItemModel *m_model = nullptr;
    QPushButton *m_sendButton = nullptr;
    QTimer *m_imageTimer = nullptr;
    QTimer *m_appendTimer = nullptr;
    bool m_skipSummary = true;
    // The summary asked for at the first connection is still coming in: a question now would take its rest.
    bool m_summaryStreaming = false;
    bool m_hasMoreHistory = true;
    int m_historyMode = 0;

    AiDelegate *m_delegate = nullptr;
    VyxMenu *m_optionMenu = nullptr;
    int m_appendMs = 20;
    int m_imageMs = 5;
    bool m_awaitingFileId = false; // an upload of this document was started and its file id has not come
    bool m_netErrorShown = false;  // the network box is open
    bool m_boxFocusParked = false; // the box's focus waits on the answers list while the box is disabled
};
