#pragma once

#include "app/pdfdocinfo.h"
#include "convert/convertdefines.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSharedPointer>

#include <atomic>
#include <memory>

class AbstractConvert;
class DocBusinessController;

// The one gateway to the conversion library: configures its converter, runs one job on it at a time, and keeps the
// documents open in tabs so that a conversion can reuse them. One per process, made by ConvertInstance.
//
// A job runs as one sequence on one thread: beginJob (waits until no other job runs), initConvert, the format's
// options on getPdfConvert(), doConvert; the job ends when its JobScope goes. officeToPDf and imageToPDF run a
// whole sequence themselves.
class ConvertBusinessController : public QObject
{
    Q_OBJECT
public:
    ConvertBusinessController();
    ~ConvertBusinessController() override;

    // Makes and configures the library converter; replaces one made before.
    void init();

    // The document registry; GUI thread for changes, any thread for reads.
    void insertDocBC(QSharedPointer<DocBusinessController> controller);
    void removeDocBC(QSharedPointer<DocBusinessController> controller);
    QList<QSharedPointer<DocBusinessController>> getDocBCList() const;
    QList<QString> getDocList() const;
    // Exactly this path (letter case counts); null when not registered.
    QSharedPointer<DocBusinessController> getDocBc(const QString &path) const;

    // Opens the PDF with the record's open password (under the engine lock): 1 convertible (the page count is
    // stored in the record), 2 opened but its text may not be copied without the owner password, 3 a password is
    // needed or the one given is wrong (for a file that opens without one, any but its owner password), 4 certificate
    // security, 5 unreadable, 0 another outcome. Any thread.
    int checkPassword(PdfDocInfo *info);
    // Whether the PDF is a scanned document. Any thread.
    bool checkScannedFile(PdfDocInfo *info);

    // Null before init.
    PdfConverter *getPdfConvert() const;

    // A fresh job id, for a caller that needs to know its job's reports before the job starts. Any thread.
    quint64 newJobId();

    // Holds the converter for one job from its start to its end: waits for a running job to end, clears a stale
    // cancel request, and marks the job as the one whose reports go out.
    class JobScope
    {
    public:
        JobScope(ConvertBusinessController *controller, quint64 jobId);
        ~JobScope();
        JobScope(const JobScope &) = delete;
        JobScope &operator=(const JobScope &) = delete;

    private:
        ConvertBusinessController *m_controller;
    };

    bool initConvert(AbstractConvert *convert);
    bool initConvert(const Convert::TaskInfo &task);
    ConvertErrorCode doConvert(ConvertOutPutFormat format);
    ConvertErrorCode officeToPDf(const Convert::TaskInfo &task);
    ConvertErrorCode imageToPDF(const Convert::TaskInfo &task);
    bool isPdfAFile(const QString &, const QString &) { return false; }

    // Asks the running conversion to stop and has the next job start on a new library converter. Returns at once.
    void PdfConvertProjectDestroy();
    // Cancels a job: at once when it is running, at its start when it has not started yet; a job that has ended is
    // left alone. Any thread.
    void cancelJob(quint64 jobId);
    // The job running now, 0 when none. Any thread.
    quint64 runningJob() const { return m_runningJob.load(); }

    void processUpdate(Convert::Status status);

    // Seconds a helper program of the library may run from the next job on; 0 reads the "Convert/ToolTimeout"
    // setting (300 when unset).
    void setToolTimeout(int seconds)
    {
        m_toolTimeout = seconds;
        m_replaceConverter.store(true);
    }

signals:
    void ToCreateTaskFinished(QString, ConvertErrorCode);
    void ToConvertTaskFinished(QString &, ConvertErrorCode);
    // Progress and end of the conversion running; emitted on the converting thread.
    void signalProcessUpdate(Convert::Status status);

private:
    friend void ConvertToCallback(ConvertInfo state, double progress, bool *cancel);
    ConvertErrorCode toPdf(const Convert::TaskInfo &task);

    mutable QMutex m_docsMutex;
    QHash<QString, QSharedPointer<DocBusinessController>> m_docs;
    std::unique_ptr<PdfConverter> m_converter;
    QMutex m_jobMutex;
    std::atomic<quint64> m_runningJob{0};
    std::atomic<quint64> m_lastJobId{0};
    std::atomic<bool> m_replaceConverter{false};
    QMutex m_cancelMutex;
    QSet<quint64> m_cancelledJobs; // cancelled before they started
    QSet<quint64> m_endedJobs;
    int m_toolTimeout = 0;
};

// The library's progress callback: hands a cancel request over once and reports through the process's controller.
void ConvertToCallback(ConvertInfo state, double progress, bool *cancel);
