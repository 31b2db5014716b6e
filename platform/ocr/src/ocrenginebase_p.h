#pragma once

#include "ocr/ocrlibrary.h"

#include "exportparams_p.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstring>

// What every engine takes before an export, in the worker or in the program, its last error and its log.
class OcrEngineBase : public IOcrEngine
{
public:
    explicit OcrEngineBase(const QString &dataFolder) : m_dataFolder(dataFolder) {}

    void setInputFile(const char *path, int length) override { m_input = QString::fromUtf8(path, length); }
    void setOutputFile(const char *path, int length) override { m_output = QString::fromUtf8(path, length); }
    void setLogPath(const char *path, int length) override { m_logFolder = QString::fromUtf8(path, length); }
    void setPassword(const char *password, int length) override { m_password = QByteArray(password, length); }
    void setProgressCallback(OcrProgressFunction callback) override { m_callback = callback; }
    IExportParams *getExportParams(int format) override { return m_params.get(format); }
    int readLastError(char *buffer) override
    {
        const QByteArray text = m_lastError.toUtf8();
        if (text.isEmpty())
            return 0;
        if (buffer)
            memcpy(buffer, text.constData(), size_t(text.size()) + 1);
        return int(text.size()) + 1;
    }

protected:
    // Keeps text as the last error, logs it and returns code.
    int fail(int code, const QString &text)
    {
        m_lastError = text;
        log(QStringLiteral("export failed (%1): %2").arg(code).arg(text));
        return code;
    }
    // A line in ocr.log of the log folder; nothing without one.
    void log(const QString &line) const
    {
        if (m_logFolder.isEmpty() || !QDir().mkpath(m_logFolder))
            return;
        QFile file(m_logFolder + QStringLiteral("/ocr.log"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            file.write(
                (QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + line + '\n').toUtf8());
    }

    const QString m_dataFolder;
    QString m_input;
    QString m_output;
    QString m_logFolder;
    QByteArray m_password;
    OcrProgressFunction m_callback = nullptr;
    QString m_lastError;
    ocr::ExportParamSet m_params;
};
