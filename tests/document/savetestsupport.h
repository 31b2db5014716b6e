#pragma once

#include "support/promptdriver.h"

// Helpers of the saving, properties, page-change, extraction and print tests.

#include "app/framework.h"
#include "app/pdfcommon.h"
#include "app/singleton.h"
#include "app/toolutil.h"
#include "document/docbusinesscontroller.h"
#include "document/pdfdocument.h"
#include "document/pdfpage.h"
#include "widgets/absdialogwidget.h"
#include "widgets/dialogdef.h"
#include "widgets/dialogmgr.h"
#include "widgets/textdialogwidget.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFileDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>

#include <pdfengine/idocument.h>
#include <pdfengine/iparagraph.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

namespace savetest {

// What the open helpers answer when no result came: a code no open gives.
constexpr OpenResult kNoOpenAnswer = static_cast<OpenResult>(-100);

inline OpenResult openAndWait(DocBusinessController &controller, const QString &path,
                              const QString &password = QString())
{
    QSignalSpy finished(&controller, &DocBusinessController::openFileFinish);
    controller.onOpenFile(path, password);
    if (!finished.wait(30000))
        return kNoOpenAnswer;
    return finished.first().first().value<DocOpenRspParam>().result;
}

// Types text at the start of the first paragraph of the page at index, as the edit mode does, and leaves it
// unsaved (pending in the page's paragraph layout).
inline bool typeIntoFirstParagraph(PDFDocument *doc, int index, const char *text)
{
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    PDFPage *page = doc ? doc->getPage(index) : nullptr;
    if (!page)
        return false;
    page->analyseParagraph();
    page->reloadParagraph();
    const QList<IParagraph *> paragraphs = page->getParagraphs();
    return !paragraphs.isEmpty() && paragraphs.first()->insertText(0, 0, 0xFF000000u, text, 0, 12.0f, 0, 0) &&
           page->layout()->hasPending();
}

inline QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5);
}

// Limits the size of any file this process writes, as a nearly full disk does; the old limit comes back at the end
// of the scope. Writes past it fail with EFBIG instead of ending the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }
    bool ok() const { return m_ok; }

private:
    rlimit m_old{};
    bool m_ok = false;
};

inline dev_t deviceOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_dev : dev_t(0);
}

// Answers every message box (TextDialogWidget) that shows up with a button, and counts them; given a list, the
// boxes in turn with its buttons, the last one for any box after them.
class BoxAnswerer
{
public:
    explicit BoxAnswerer(int button = DialogDef::DIALOG_BTN_OK) : BoxAnswerer(QList<int>{button}) {}
    explicit BoxAnswerer(QList<int> buttons) : m_buttons(std::move(buttons))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(5);
    }
    int boxes = 0;
    QStringList texts;

private:
    void poll()
    {
        for (QWidget *widget : QApplication::allWidgets()) {
            auto *box = qobject_cast<TextDialogWidget *>(widget);
            if (!box || !box->isVisible() || m_answered.contains(box))
                continue;
            m_answered.append(box);
            ++boxes;
            texts.append(box->textLabel()->text());
            DialogMgr::DialogHide(box->GetDialogID(), m_buttons.value(boxes - 1, m_buttons.last()));
            return;
        }
    }
    QList<int> m_buttons;
    QList<QPointer<TextDialogWidget>> m_answered;
    QTimer m_timer;
};

// Answers the file dialogs that show up, in turn, with the scripted paths; an empty one, or any dialog after them,
// is cancelled.
class FileDialogAnswerer
{
public:
    explicit FileDialogAnswerer(QStringList choices) : m_choices(std::move(choices))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(5);
    }
    int dialogs = 0;
    // The file each dialog proposed when it showed.
    QStringList proposed;

private:
    void poll()
    {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || dialog == m_current)
            return;
        m_current = dialog;
        proposed.append(dialog->selectedFiles().value(0));
        const QString choice = m_choices.value(dialogs++);
        if (choice.isEmpty()) {
            dialog->reject();
            return;
        }
        // Stands for the user's yes to replacing a file that exists.
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        dialog->selectFile(choice);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    }
    QStringList m_choices;
    QPointer<QFileDialog> m_current;
    QTimer m_timer;
};

using testsupport::PromptDriver;

// What a run leaves that was killed after auto-saving a change (titled title), with that change also saved first
// when saved: the copies and their records, nothing written back. The auto-save copy's path, empty on failure.
inline QString leaveCopiesOfKilledRun(const QString &path, const QString &title, bool saved = true)
{
    ToolUtil::mkPrivatePath(PdfCommon::TempDir());
    QMutexLocker locker(&Singleton<Framework>::instance()->engineMutex);
    PDFDocument document(nullptr);
    if (document.open(path, QString()) != OpenResult::Opened)
        return QString();
    PdfDocInfo info;
    info.filePath = path;
    document.setDocInfo(info);
    document.handle()->setTitle(title.toUtf8().constData());
    QString errorText;
    int errorCode = 0;
    const QString autoCopy = PdfCommon::PrefixFilePath(path, PdfCommon::AutoSavePrefix);
    const bool written = (!saved || document.save(errorText, errorCode, 14) == SaveResult::Saved) &&
                         document.saveAs(autoCopy, 14) == SaveResult::Saved;
    document.release();
    return written ? autoCopy : QString();
}

} // namespace savetest
