#pragma once

#include "convert/convertdefines.h"
#include "convert/ocr/pdfocrengine.h"
#include "widgets/absdialogwidget.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QSharedPointer>

class AbstractConvert;
class AddConvFileBtn;
class BatchBottom;
class ConvertBusinessController;
class ConvertItem;
class PasswordDialogWidget;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;

// The batch conversion dialog: a list of PDF files, one row each, converted one after the other to the target
// chosen in the bottom bar. One per process (ConvertInstance), shown modeless; closing hides it and empties the
// list. GUI thread only; each row's conversion runs on the global thread pool and reports back by signal.
class BatchConvert : public AbsDialogWidget
{
    Q_OBJECT
public:
    BatchConvert(ConvertBusinessController *controller, QWidget *parent = nullptr);
    ~BatchConvert() override;

    QWidget *DefBottomWidget() override;
    void DialogCloseClicked() override;

    void setConverts(const QList<QString> &paths, Convert::Type type);
    void setConvert(const QString &path, Convert::Type type);
    void multipleAddFile(const QList<QString> &paths);
    ConvertItem *getItemWidget(QListWidgetItem *item) const;
    QString ElideText(QFont font, int width, QString &text);
    void checkFile(ConvertItem *item);
    // The folder the outputs of input go to, made if it is a custom one that is missing; empty when it cannot be.
    QString outputFolderOf(const QFileInfo &input);
    // The custom folder as a full path, "~" standing for the home folder; empty when it names none or is relative.
    QString customOutputDir() const;
    // Empty when the custom folder cannot be made.
    QFileInfo getNewFileName(const QString &path);
    // Empty when the folder cannot be made.
    QFileInfo getNewDirName(const QString &path);

    void updateState();
    void taskConverting(int index);
    void checkTaskFinished(const QString &outputPath);

    // For tests and the shell.
    BatchBottom *bottom() const { return m_bottom; }
    QListWidget *list() const { return m_list; }
    ConvertItem *row(int index) const;
    int rowCount() const;
    int convertState() const { return m_convertState; }
    int convertType() const { return m_convertType; }
    QString outputDir() const { return m_outputDir; }
    QStackedWidget *stack() const { return m_stack; }
    QPushButton *clearButton() const { return m_clearBtn; }
    AddConvFileBtn *addButton() const { return m_addBtn; }
    // The default output folder: the desktop's "Corvandell PDF/Convert/".
    static QString defaultOutputDir();

signals:
    void signalConvertTaskFinished();
    void signalErrorConvrt();

public slots:
    void OnButtonClicked(int);
    void slotRemoveItem(ConvertItem *item);
    void OnClearAll();
    void slotSetConvertType(int type);
    void OnConvOutPathCBox(int index);
    void OnConvertOption();
    void slotReStart(int row);
    void OnSelectOutDir();
    void OnAddFiles();
    void OnAddOpenFiles();
    void OnAddFolder();
    void slotConvertProcessUpdate(Convert::Status status);
    void slotOcrProgress(int percent);
    void slotOcrError(PdfOcrEngine::ExportFile type, QString outFileName, QString errorInfo, int errorCode);
    void slotOcrSucess(PdfOcrEngine::ExportFile type, QString outFileName);
    void slotItemLockPress(ConvertItem *item);
    void openOcrWork(bool fromOffer);
    void slotOpenOcrError();
    void slotOpenOcrSucess();

protected:
    // The converter of a row; tests put a stand-in here.
    virtual QSharedPointer<AbstractConvert> makeConverter(Convert::Type type) const;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void buildForm();
    // The folder in full while the field is being edited, shortened to the field's width otherwise.
    void showFolderField();
    // Takes the field's text as the folder when the user has typed in it since it was last set.
    void takeFolderField();
    // The row's job ended on the pool thread; a row that no report has ended yet ends here.
    void onJobEnded(quint64 jobId, int code, const QString &missingPackage);
    void endRow(ConvertItem *item, bool succeeded);
    // The reason shown on a failed row for a library result code; first and last are the row's pages (0: unknown).
    QString failureText(int code, const QString &missingPackage, int first, int last) const;
    bool currentRowIsConverting() const;
    void offerOcr(bool *tipHidden);

    BatchBottom *m_bottom = nullptr;
    int m_convertType = Convert::None;
    QSharedPointer<PasswordDialogWidget> m_passwordDialog;
    QEventLoop m_passwordLoop;
    int m_currentConvertIndex = 0;
    ConvertBusinessController *m_controller = nullptr;
    int m_convertState = 2;
    QString m_firstOutputDir;
    bool m_openOutputDir = false;
    QString m_outputDir;
    // The box about a custom folder that cannot be made is shown once a run, not for every row.
    bool m_outputDirErrorShown = false;
    int m_ocrRunning = 0;

    // The job converting the current row; 0 when none. Reports of any other job are stale.
    quint64 m_currentJobId = 0;
    QHash<quint64, QPointer<ConvertItem>> m_jobRows;
    QFuture<void> m_task;

    AddConvFileBtn *m_addBtn = nullptr;
    QPushButton *m_clearBtn = nullptr;
    QStackedWidget *m_stack = nullptr;
    QListWidget *m_list = nullptr;
    QLabel *m_dragPixmap = nullptr;
};
