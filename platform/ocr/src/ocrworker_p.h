#pragma once

#include <converter/workerprocess.h>

#include <QByteArray>
#include <QList>
#include <QString>

class IOcrEngine;

// What the OCR library and its worker process say to each other (converter/workerprocess.h has the frame). The
// worker's lines: "progress <0..100>" (also repeated while a page is long, so that silence means a hang), "error
// <text>" and last "result <OcrResult>".
namespace ocr {

struct WorkerJob : converter::WorkerJobBase
{
    QString dataFolder;
    QString languages;
    QList<int> pages;
    bool pagesGiven = false;
    int mode = 1;
    int dpi = 300;
};

QByteArray encodeJob(const WorkerJob &job);
bool decodeJob(const QByteArray &record, WorkerJob *job);

// The engine that hands each export to a worker process.
IOcrEngine *newWorkerOcrEngine(const QString &dataFolder);

} // namespace ocr
