/*
 * Turns Qt log messages into text lines and writes them from a dedicated thread. NornaLogMessage()
 * hands a message to the shared instance, whose LoggingMessage() formats it on the calling thread
 * and emits ToLoggingMessage(); the queued connection carries the line to OnLoggingMessage() on
 * the log thread. That slot calls CreateNewFile() when no file is open or the current one is over
 * its limit, and CreateNewFile() runs CleanPath() before it picks a name. The folder and both size
 * limits are plain members, read when the next line or file needs them.
 */
#include "app/nornalog.h"

#include "app/toolutil.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QMetaObject>

#include <cstdio>

namespace {

constexpr qint64 kReopenDelayMs = 60 * 1000;

// Debug has no word of its own because formatLine() drops those messages before it gets here.
QString levelWord(QtMsgType type)
{
    switch (type) {
    case QtInfoMsg:
        return QStringLiteral("INFOR");
    case QtWarningMsg:
        return QStringLiteral("WARNING");
    case QtCriticalMsg:
        return QStringLiteral("SYSTEM");
    case QtFatalMsg:
        return QStringLiteral("FATAL");
    default:
        return QStringLiteral("UNKNOW");
    }
}

NornaLog *g_instance = nullptr;

} // namespace

NornaLog::NornaLog(QObject *parent) : QThread(parent)
{
    // A queued slot runs in the thread its receiver lives in, so the object has to move into the
    // thread it manages; the default run() supplies the event loop that delivers the lines.
    moveToThread(this);
    start(QThread::InheritPriority);
    m_file = new QFile;
    m_stream = new QTextStream;
    // Connected last, once the file and the stream exist, so that no queued line finds them null.
    connect(this, &NornaLog::ToLoggingMessage, this, &NornaLog::OnLoggingMessage, Qt::QueuedConnection);
}

NornaLog::~NornaLog()
{
    quit();
    // The log thread uses the file and the stream until it ends, hence the wait before closing
    // them. Lines still queued at quit() may stay unwritten: call waitForIdle() first if they
    // matter.
    wait();
    if (m_file->isOpen()) {
        m_stream->flush();
        m_file->flush();
        m_file->close();
    }
    delete m_stream;
    delete m_file;
}

NornaLog *NornaLog::GetNornaLog()
{
    if (!g_instance)
        g_instance = new NornaLog;
    return g_instance;
}

void NornaLog::NornaLogMessage(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    GetNornaLog()->LoggingMessage(type, context, msg);
}

QString NornaLog::formatLine(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (type == QtDebugMsg)
        return QString();
    // The thread name and id are those of the caller, so this has to run on the thread that logs,
    // before the line is queued.
    QThread *thread = QThread::currentThread();
    const QString threadPart =
        QStringLiteral("%1_%2")
            .arg(thread ? thread->objectName() : QString())
            .arg(QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()), 16));
    // The multi-argument arg() fills all places in one pass, so a "%1" inside the message text is
    // left as it is.
    QString line = QStringLiteral("[%0][%1]%2- %3")
                       .arg(levelWord(type), threadPart,
                            QDateTime::currentDateTime().toString(QStringLiteral("yy-MM-ddThh:mm:ss_zzz")), msg);
    if (type != QtInfoMsg)
        line += QStringLiteral(" #(%1:%2)").arg(QString::fromUtf8(context.file ? context.file : "")).arg(context.line);
    return line;
}

void NornaLog::LoggingMessage(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    const QString line = formatLine(type, context, msg);
    if (line.isEmpty())
        return;
    Q_EMIT ToLoggingMessage(line, static_cast<int>(type));
}

void NornaLog::SetLogPath(const QDir &dir)
{
    // Takes effect at the next CreateNewFile(); a file already open stays in its old folder.
    m_logPath = QDir::cleanPath(dir.absolutePath());
    if (!QDir(m_logPath).exists())
        ToolUtil::mkPrivatePath(m_logPath);
}

QString NornaLog::GetLogPath() const
{
    return m_logPath;
}

void NornaLog::KeepLogSize(qint64 kilobytes)
{
    m_keepSize = kilobytes;
}

void NornaLog::MaxLogFileSize(qint64 kilobytes)
{
    m_maxFileSize = kilobytes;
}

void NornaLog::FlushLog()
{
    if (m_file->isOpen()) {
        m_stream->flush();
        m_file->flush();
    }
}

void NornaLog::waitForIdle()
{
    // A blocking queued call from the log thread to itself would deadlock.
    if (QThread::currentThread() == this)
        return;
    // Events posted to one receiver run in order, so this empty call returns only after the lines
    // queued before it.
    QMetaObject::invokeMethod(this, [] {}, Qt::BlockingQueuedConnection);
}

void NornaLog::OnLoggingMessage(const QString &message, const int &)
{
    // Only size triggers a new file: one left open past midnight keeps its old date. The check
    // precedes the write, so a file may exceed the limit by its last line.
    if (!m_file->isOpen() || m_file->size() > m_maxFileSize * 1024) {
        // Lines that arrive during the pause after a failed open are dropped, not kept for later.
        if (!m_file->isOpen() && m_lastOpenFailure.isValid() && m_lastOpenFailure.elapsed() < kReopenDelayMs)
            return;
        CreateNewFile();
        if (!m_file->isOpen())
            return;
    }
    *m_stream << message << "\r\n";
    m_stream->flush();
}

QString NornaLog::CreateNewFile()
{
    if (m_file->isOpen()) {
        m_stream->flush();
        m_file->flush();
        m_file->close();
    } else if (m_logPath.isEmpty()) {
        m_logPath = QDir(QStringLiteral("./log/")).absolutePath();
        QDir().mkpath(m_logPath);
    }

    CleanPath();

    QString path;
    // Looks for a free name: the bare date first (counter -1), then the suffixes _000, _001 and so
    // on, so an earlier file is not truncated by the open below.
    for (int counter = -1;; ++counter) {
        const QString date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        const QString name = counter < 0 ? QStringLiteral("%1.log").arg(date)
                                         : QStringLiteral("%1_%2.log").arg(date).arg(counter, 3, 10, QLatin1Char('0'));
        path = m_logPath + QLatin1Char('/') + name;
        if (!QFileInfo::exists(path))
            break;
    }

    m_file->setFileName(path);
    if (m_file->open(QIODevice::WriteOnly)) {
        m_lastOpenFailure.invalidate();
        m_stream->setDevice(m_file);
        const QString stars(76, QLatin1Char('*'));
        *m_stream << stars << "\r\n"
                  << QStringLiteral("Log from NornaLog -- BuildTime: %1 %2").arg(QStringLiteral(__DATE__),
                                                                                  QStringLiteral(__TIME__))
                  << "\r\n"
                  << stars << "\r\n";
        m_stream->flush();
    } else {
        m_lastOpenFailure.start();
        // Logging this through Qt would come straight back here; the warning goes to stderr instead.
        std::fprintf(stderr, "NornaLib > cannot open log file: %s %s\n", qPrintable(path),
                     qPrintable(m_file->errorString()));
    }
    return path;
}

void NornaLog::CleanPath()
{
    QDir dir(m_logPath);
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    // Room is kept for one full file about to start. With the defaults the budget is 51200 - 10240
    // = 40960 KB. Names sort by date, so the walk from the end goes from newest to oldest; the
    // file that brings the total to the budget is deleted along with all older ones. With five
    // files of 10240 KB the fourth newest reaches 40960, so three stay.
    const qint64 budget = m_keepSize - m_maxFileSize;
    qint64 total = 0;
    for (int i = files.size() - 1; i >= 0; --i) {
        total += files.at(i).size() / 1024;
        if (total >= budget) {
            for (int j = i; j >= 0; --j) {
                QFile file(files.at(j).absoluteFilePath());
                const bool removed = file.remove();
                qInfo() << "NornaLib > " << "remove log file:" << files.at(j).absoluteFilePath()
                        << (removed ? "true" : "false") << file.errorString();
            }
            break;
        }
    }
}
