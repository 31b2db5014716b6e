#pragma once

#include "app/nornabasedata.h"
#include "config/abstractconfig.h"

#include <QSharedPointer>

// The document conversion options in "ConvertConfig.json": "Default" (factory values, rewritten at every start)
// and "Custom" (values in force). Values travel as a command record whose arguments are a PdfConvertConfig.
// GUI thread only.
class ConvertConfig : public AbstractConfig
{
    Q_OBJECT
public:
    // 0 reads "Default", any other value "Custom".
    enum GetType { DefaultConfig = 0, CustomConfig = 1 };
    // The group of keys save() writes.
    enum SaveType {
        WordPptSave = 0, // "Ocr", "OcrLanguages"
        ExcelSave = 1,   // "Ocr", "OcrLanguages", "ExcelConvert"
        ImageSave = 2,   // "ImageConvert", "ImageQuality", "ImageZOOM", "ImageBorder"
        PdfASave = 3,    // "pdfAFormat"
        OcrSave = 4,     // "Ocr"
    };

    ConvertConfig();

    void init() override;

    // A new record whose PdfConvertConfig holds the section's eight values.
    QSharedPointer<NornaBaseData> getConfig(ConvertConfig::GetType type);
    // Writes the save type's group from the record's PdfConvertConfig into "Custom". A record without such
    // arguments, or an unknown save type, writes nothing.
    void save(ConvertConfig::SaveType type, QSharedPointer<NornaBaseData> data);

Q_SIGNALS:
    void ToUpdateConvertConfig(QSharedPointer<NornaBaseData> data);

private:
    void writeDefaults(const QString &section);
};

Q_DECLARE_METATYPE(QSharedPointer<NornaBaseData>)
