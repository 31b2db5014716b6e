#pragma once

#include "convert/ocr/ocrparams.h"

#include <QMap>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QStringList>

class IOcrEngine;

// The one place that runs OCR: each export loads the OCR library, recognises, reports by signal and unloads it
// again, one export at a time in the process (the others wait). Exports run on the caller's thread, which is a
// worker thread; the windows receive the signals queued.
class PdfOcrEngine : public QObject
{
    Q_OBJECT
public:
    enum ExportFile : int { Pdf = 0, Word = 1, Excel = 2, Ppt = 3, Txt = 4, Rtf = 5, Epub = 6, Html = 7 };
    Q_ENUM(ExportFile)

    // Made on the first call, destroyed at process exit. Any thread.
    static PdfOcrEngine *getInstance();

    // The cached record of the format, reset to its defaults; null for an unknown format. Any thread.
    QSharedPointer<OcrParams> getOcrParams(ExportFile type);
    // Runs the export of the format's record (a snapshot of it) and reports by signal; nothing for a format never
    // prepared. Blocks for the whole recognition.
    void exportFile(ExportFile type);

    // The Debian packages the languages (engine names) still need; empty when OCR can run with them. This is what
    // "the OCR engine is installed" means here.
    static QStringList missingPackages(const QStringList &languages);
    // The Debian package of one engine language name.
    static QString packageOf(const QString &language);

    QString getLastError();

signals:
    void ocrSucess(PdfOcrEngine::ExportFile type, QString outFileName);
    void ocrError(PdfOcrEngine::ExportFile type, QString outFileName, QString errorInfo, int errorCode);
    void ocrStart(PdfOcrEngine::ExportFile type);

private:
    PdfOcrEngine();
    void runExport(ExportFile type, const OcrParams &params, int libraryCode);
    bool setUpEngine(const OcrParams &params);
    QByteArray getOcrLanguages(const OcrParams &params) const;

    QString m_logFolder;
    IOcrEngine *m_engine = nullptr;
    QMutex m_exportLock;
    QMutex m_cacheLock;
    QMap<ExportFile, QSharedPointer<OcrParams>> m_cache;
};

// The bridge between the library's progress reports and the windows: the cancel flag and the progress signals.
class OcrCallback : public QObject
{
    Q_OBJECT
public:
    static OcrCallback *GetInstance();

    void init();
    // Any window may cancel; the library sees it at its next progress report.
    void cancelOcr();
    bool isCancel();
    void sendProgress(int progress);
    void sendCompleteSig();

signals:
    void ocrProgress(int progress);
    void ocrComplete();

private:
    OcrCallback() = default;
    QMutex m_mutex;
    bool m_cancel = false;
};

void ocrProgressCallback(int progress, bool *cancel);

Q_DECLARE_METATYPE(PdfOcrEngine::ExportFile)
