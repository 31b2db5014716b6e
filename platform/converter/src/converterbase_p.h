#pragma once

#include "converter/pdfconverter.h"
#include "options_p.h"

#include <QByteArray>
#include <QString>

// What every converter takes before a conversion, in the worker or in the program, and its log.
class ConverterBase : public PdfConverter
{
public:
    void SetLogPath(const char *path, int length) override { m_logFolder = fromUtf8(path, length); }
    void SetPluginPath(const char *path, int length) override { m_pluginFolder = fromUtf8(path, length); }
    void SetInputFormat(int format) override { m_inputFormat = format; }
    void SetInputFile(const char *path, int length) override { m_input = fromUtf8(path, length); }
    void SetOutputFile(const char *path, int length) override { m_output = fromUtf8(path, length); }
    void SetPassword(const char *password, int length) override
    {
        m_password = password ? QByteArray(password, length) : QByteArray();
    }
    void SetProgressCallback(ConvertProgressCallback callback) override { m_callback = callback; }
    ConvertOptions *GetOptions(int format) override { return m_options.get(format); }
    void SetToolTimeout(int seconds) override { m_timeout = seconds; }
    QString MissingPackage() const override { return m_missingPackage; }
    // Starts from no progress, runs convertJob and reports how it ended; a cancel wins over any other result.
    int Convert(int format) final;

protected:
    // The conversion itself, after the first progress report.
    virtual int convertJob(int format) = 0;
    // Passes progress on; false once the caller cancelled.
    bool report(double fraction);
    static QString fromUtf8(const char *text, int length) { return text ? QString::fromUtf8(text, length) : QString(); }
    // A line in convert.log of the log folder; nothing without one.
    void log(const QString &line) const;

    QString m_logFolder;
    QString m_pluginFolder;
    int m_inputFormat = 0;
    QString m_input;
    QString m_output;
    QByteArray m_password;
    ConvertProgressCallback m_callback = nullptr;
    int m_timeout = 300;
    QString m_missingPackage;
    converter::OptionSet m_options;
    bool m_cancelled = false;
    double m_progress = 0;
};
