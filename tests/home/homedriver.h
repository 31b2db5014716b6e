#pragma once

// Helpers of the start-page tests: a driver that answers the boxes, and the history and files they list.

#include "app/singleton.h"
#include "config/historyconfig.h"
#include "config/pdfclientconfig.h"
#include "widgets/dialogdef.h"
#include "widgets/dialogmgr.h"
#include "widgets/messagedialog.h"
#include "widgets/textdialogwidget.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

namespace hometest {

// Answers each box that shows (the DialogMgr boxes and MessageDialog) with the next scripted button and notes its
// text; with no answer left it presses Cancel (or closes an OK-only box).
class BoxDriver
{
public:
    explicit BoxDriver(QList<int> answers = {}) : m_answers(std::move(answers))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(5);
    }
    QStringList texts;
    // Where each box's window stood when it was answered.
    QList<QRect> frames;

private:
    int next() { return m_answers.isEmpty() ? int(DialogDef::DIALOG_BTN_CANCEL) : m_answers.takeFirst(); }
    void poll()
    {
        for (QWidget *widget : QApplication::allWidgets()) {
            if (!widget->isVisible() || m_answered.contains(widget))
                continue;
            if (auto *box = qobject_cast<TextDialogWidget *>(widget)) {
                m_answered << widget;
                texts << box->textLabel()->text();
                frames << box->window()->frameGeometry();
                DialogMgr::DialogHide(box->GetDialogID(), next());
                return;
            }
            if (auto *box = qobject_cast<MessageDialog *>(widget)) {
                m_answered << widget;
                texts << box->tipLabel()->text();
                frames << box->frameGeometry();
                const int answer = next();
                if (answer == DialogDef::DIALOG_BTN_OK)
                    box->confirmButton()->click();
                else if (box->cancelButton()->isVisible())
                    box->cancelButton()->click();
                else
                    box->close();
                return;
            }
        }
    }
    QList<int> m_answers;
    QList<QPointer<QWidget>> m_answered;
    QTimer m_timer;
};

inline HistoryConfig *history()
{
    return Singleton<PDFClientConfig>::instance()->historyConfig();
}

// A history record of path with flags (1 recent, 2 starred, 4 pinned), opened minutesAgo minutes ago.
inline void addHistory(const QString &path, int flags, int minutesAgo)
{
    QSharedPointer<PdfHistoryConfig> record = history()->getConfig(path);
    record->docInfo->filePath = path;
    record->fileFlags = flags;
    record->openTime = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
    record->changeMask |= PdfHistoryConfig::FlagsChanged;
    history()->save(record);
}

inline void clearHistory()
{
    for (const auto &record : history()->getConfigList())
        history()->deleteHistoryConfig(record);
}

inline int historyFlags(const QString &path)
{
    return history()->isExist(path) ? history()->getConfig(path)->fileFlags : 0;
}

// A folder for the listed files on the home folder's file system, so that the trash takes them.
inline QString filesDir()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/files");
    QDir().mkpath(dir);
    return dir;
}

inline QString makeFile(const QString &name, const QByteArray &content = QByteArrayLiteral("%PDF-1.4\n%%EOF\n"))
{
    const QString path = filesDir() + QLatin1Char('/') + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

} // namespace hometest
