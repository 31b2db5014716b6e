/*
 * Stores the document conversion options as JSON values and hands them out as command records.
 * init() has to run before the first read: it loads the file, rewrites the factory section and
 * seeds the section in force. getConfig() copies one section into a fresh record, so edits to that
 * record reach the file only when it is passed back to save(), which writes one group of keys and
 * leaves the others as stored.
 */
#include "config/convertconfig.h"

#include "config/pdfconvertconfig.h"

#include <QtDebug>

namespace {

// These texts are the keys in the saved file, and their case matters. After a change of spelling
// the stored value is no longer found and reads as 0 or an empty list, because init() does not
// refill a section that still holds other keys.
const QString kDefault = QStringLiteral("Default");
const QString kCustom = QStringLiteral("Custom");
const QString kOcr = QStringLiteral("Ocr");
const QString kOcrLanguages = QStringLiteral("OcrLanguages");
const QString kExcelConvert = QStringLiteral("ExcelConvert");
const QString kImageConvert = QStringLiteral("ImageConvert");
const QString kImageQuality = QStringLiteral("ImageQuality");
const QString kImageZoom = QStringLiteral("ImageZOOM");
const QString kImageBorder = QStringLiteral("ImageBorder");
const QString kPdfAFormat = QStringLiteral("pdfAFormat");

} // namespace

ConvertConfig::ConvertConfig() : AbstractConfig(nullptr)
{
    m_filePath = configDir() + QStringLiteral("ConvertConfig.json");
}

void ConvertConfig::writeDefaults(const QString &section)
{
    SetConfig({section, kOcr}, 2);
    SetConfig({section, kOcrLanguages}, QStringLiteral("4"));
    SetConfig({section, kExcelConvert}, 1);
    SetConfig({section, kImageConvert}, 0);
    SetConfig({section, kImageQuality}, 0);
    SetConfig({section, kImageZoom}, 100);
    SetConfig({section, kImageBorder}, 1);
    SetConfig({section, kPdfAFormat}, 3);
}

void ConvertConfig::init()
{
    // Groups the writes below into one rewrite of the file.
    WriteBatch batch(this);
    AbstractConfig::init();
    writeDefaults(kDefault);
    // A single stored key is enough to keep the user's section untouched, so a key missing from it
    // is not filled in here.
    if (GetConfig({kCustom}).toMap().isEmpty())
        writeDefaults(kCustom);
}

QSharedPointer<NornaBaseData> ConvertConfig::getConfig(ConvertConfig::GetType type)
{
    QSharedPointer<NornaBaseData> data = NornaBaseData::CreateData(0);
    auto *config = data->CreateArguments<PdfConvertConfig>();
    const QString section = type == DefaultConfig ? kDefault : kCustom;
    config->ocr = GetConfig({section, kOcr}).toInt();
    // A single text (as the factory value is written) reads as a list of one.
    config->ocrLanguages = GetConfig({section, kOcrLanguages}).toStringList();
    config->excelConvert = GetConfig({section, kExcelConvert}).toInt();
    config->imageConvert = GetConfig({section, kImageConvert}).toInt();
    config->imageQuality = GetConfig({section, kImageQuality}).toInt();
    config->imageZoom = GetConfig({section, kImageZoom}).toInt();
    config->imageBorder = GetConfig({section, kImageBorder}).toInt();
    config->pdfAFormat = GetConfig({section, kPdfAFormat}).toInt();
    return data;
}

void ConvertConfig::save(ConvertConfig::SaveType type, QSharedPointer<NornaBaseData> data)
{
    // A null record and one with other arguments both end up as a null pointer here, and the check
    // leaves before a batch is opened.
    PdfConvertConfig *config = data ? data->GetTypedArguments<PdfConvertConfig>() : nullptr;
    if (!config) {
        qWarning() << "conversion settings not saved: the record carries no settings";
        return;
    }
    WriteBatch batch(this);
    // Fields outside the chosen group are ignored even when the record carries changed values for
    // them.
    switch (type) {
    case WordPptSave:
        SetConfig({kCustom, kOcr}, config->ocr);
        SetConfig({kCustom, kOcrLanguages}, config->ocrLanguages);
        break;
    case ExcelSave:
        SetConfig({kCustom, kOcr}, config->ocr);
        SetConfig({kCustom, kOcrLanguages}, config->ocrLanguages);
        SetConfig({kCustom, kExcelConvert}, config->excelConvert);
        break;
    case ImageSave:
        SetConfig({kCustom, kImageConvert}, config->imageConvert);
        SetConfig({kCustom, kImageQuality}, config->imageQuality);
        SetConfig({kCustom, kImageZoom}, config->imageZoom);
        SetConfig({kCustom, kImageBorder}, config->imageBorder);
        break;
    case PdfASave:
        SetConfig({kCustom, kPdfAFormat}, config->pdfAFormat);
        break;
    case OcrSave:
        SetConfig({kCustom, kOcr}, config->ocr);
        break;
    }
}
