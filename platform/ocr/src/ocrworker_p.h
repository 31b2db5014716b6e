#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class IOcrEngine;

// What the OCR library and its worker process say to each other. The parent writes one job record (JSON) to the
// worker's standard input and closes it; the password travels only there. The worker answers on standard output with
// lines: "progress <0..100>" (also repeated while a page is long, so that silence means a hang), "error <text>" and
// last "result <OcrResult>".
namespace ocr {

struct WorkerJob
{
    int format = 0;
    QString input;
    QString output;
    // The finished file goes here under the output's name; the parent moves it to its place.
    QString staging;
    QByteArray password;
    QString logFolder;
    QString dataFolder;
    QString languages;
    QList<int> pages;
    bool pagesGiven = false;
    int mode = 1;
    int dpi = 300;
};

QByteArray encodeJob(const WorkerJob &job);
bool decodeJob(const QByteArray &record, WorkerJob *job);

// The worker's exit code when it ran out of the memory it may use.
constexpr int kWorkerOutOfMemoryExit = 86;

// The engine that hands each export to a worker process.
IOcrEngine *newWorkerOcrEngine(const QString &dataFolder);

} // namespace ocr
