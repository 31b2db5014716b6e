#pragma once

#include "convert/ocr/pdfocrengine.h"
#include "widgets/absdialogwidget.h"

#include <QMutex>
#include <QPixmap>
#include <QSharedPointer>
#include <QStringList>

class DocBusinessController;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class VyxComboBoxCheck;

// The boxes of the OCR flows: modeless, titled as given, with OK and the frame's close button.
class OcrMessageBox : public AbsDialogWidget
{
    Q_OBJECT
public:
    explicit OcrMessageBox(QWidget *parent = nullptr);

    static void info(const QString &title, const QString &text, const QPixmap &image);
    static void correct(const QString &title, const QString &text);
    static void warnning(const QString &title, const QString &text);
    static void error(const QString &title, const QString &text);

    void setText(const QString &text);
    void setImage(const QPixmap &image);

public Q_SLOTS:
    void onSigButtonClicked(int id);

private:
    QLabel *m_image = nullptr;
    QLabel *m_text = nullptr;
};

// The progress of one recognition: a percentage, a bar and Cancel. Cancel and the frame's close ask the engine to
// stop; the end of the recognition closes it without asking anything.
class OcrProcessWidget : public AbsDialogWidget
{
    Q_OBJECT
public:
    explicit OcrProcessWidget(QWidget *parent = nullptr);
    ~OcrProcessWidget() override;

    void DialogCloseClicked() override;

    QLabel *label() const { return m_label; }
    QProgressBar *progressBar() const { return m_progress; }

public Q_SLOTS:
    void onCancelButtonClicked(int id);
    void onProgressUpdate(int progress);

signals:
    // The user stopped the recognition before its end was shown.
    void cancelRequested();

private:
    void onComplete();

    QLabel *m_label = nullptr;
    QProgressBar *m_progress = nullptr;
    bool m_completed = false;
};

// The OCR dialog: languages, scan option and page range of one recognition of the open document into a new PDF
// in the "ocrTemp" folder, which the main window then opens. One per process. GUI thread.
class OcrWidget : public AbsDialogWidget
{
    Q_OBJECT
public:
    static QSharedPointer<OcrWidget> getInstance();
    static void releaseInstance();

    // The whole opening sequence for an open document: the copy permission, the language data (offering the
    // install when it is missing), the dialog run modally over owner's window and, on "Perform OCR", the recognition.
    static void showForDocument(const QSharedPointer<DocBusinessController> &controller, int currentPage,
                                QWidget *owner);

    ~OcrWidget() override;

    void initUi();
    void setPassword(const QString &password) { m_password = password; }
    // ownCopy: the input is a copy made for the recognition, removed when the run ends.
    void setInputFilename(const QString &path, bool ownCopy = false)
    {
        m_inputFile = path;
        m_inputCopy = ownCopy ? path : QString();
    }
    QString inputFilename() const { return m_inputFile; }
    void setPageCount(int count);
    void setCurrentPage(int page);
    void getOcrLanguages(QList<QString> &languages) const;
    // Empty after telling the user what is wrong with the range.
    void getPages(QList<int> &pages);
    // "Perform OCR" (0) ends the dialog only with languages and a custom range that can run; otherwise the user is
    // told what is wrong and the dialog stays with the choices made.
    bool mayEndWith(int id) override;

    // The output path for an input: "<base>_OCR.pdf" in folder, or the first free "<base>_OCR(n).pdf".
    static QString outputPathFor(const QString &folder, const QString &input);
    // Engine language names of the 16 rows.
    static QStringList engineLanguages();

    QRadioButton *editableButton() const { return m_editable; }
    QRadioButton *searchableButton() const { return m_searchable; }
    QComboBox *pageRangeBox() const { return m_pageRange; }
    QSpinBox *startPageBox() const { return m_startPage; }
    QSpinBox *endPageBox() const { return m_endPage; }
    VyxComboBoxCheck *languageBox() const { return m_languages; }
    // The progress dialog of the running recognition; empty between runs.
    QString progressDialogId() const { return m_progressDialogId; }

public Q_SLOTS:
    void onPerformOcrPushButtonClick();
    void onCaneclPushButtonClick();
    void onComboBoxPageRangeIndexChanged(int index);
    void onSigButtonClicked(int id);
    void onOcrSucess(PdfOcrEngine::ExportFile type, QString outFileName);
    void onOcrError(PdfOcrEngine::ExportFile type, QString outFileName, QString errorInfo, int errorCode);
    void onOcrStart(PdfOcrEngine::ExportFile type);

private:
    explicit OcrWidget(QWidget *parent = nullptr);
    void buildForm();
    void removeInputCopy();

    static QMutex s_mutex;
    static QSharedPointer<OcrWidget> s_instance;

    QRadioButton *m_editable = nullptr;
    QPushButton *m_editableTip = nullptr;
    QRadioButton *m_searchable = nullptr;
    QPushButton *m_searchableTip = nullptr;
    QComboBox *m_pageRange = nullptr;
    QSpinBox *m_startPage = nullptr;
    QSpinBox *m_endPage = nullptr;
    VyxComboBoxCheck *m_languages = nullptr;
    QPushButton *m_languageTip = nullptr;

    int m_pageCount = 0;
    int m_currentPage = 0;
    QString m_inputFile;
    QString m_inputCopy;
    QString m_password;
    QString m_progressDialogId;
    // The user cancelled the running recognition: its result, should it still come, is dropped.
    bool m_cancelled = false;
};
