#include "options_p.h"

namespace converter {

ConvertOptions *OptionSet::get(int format) const
{
    switch (format) {
    case ConvertFormatWord:
        return word.get();
    case ConvertFormatExcel:
        return excel.get();
    case ConvertFormatPpt:
        return ppt.get();
    case ConvertFormatImage:
        return image.get();
    case ConvertFormatEpub:
        return epub.get();
    case ConvertFormatPdfA:
        return pdfa.get();
    default:
        return nullptr;
    }
}

QJsonObject OptionSet::toJson(int format) const
{
    QJsonObject json;
    if (const RangeOptions *range = rangeOf(format)) {
        json.insert(QStringLiteral("start"), range->start());
        json.insert(QStringLiteral("end"), range->end());
    }
    switch (format) {
    case ConvertFormatWord:
        json.insert(QStringLiteral("wordFormat"), word->wordFormat);
        break;
    case ConvertFormatExcel:
        json.insert(QStringLiteral("singleSheet"), excel->singleSheet);
        break;
    case ConvertFormatImage:
        json.insert(QStringLiteral("dpi"), image->dpi);
        json.insert(QStringLiteral("imageFormat"), image->imageFormat);
        json.insert(QStringLiteral("name"), image->name);
        break;
    case ConvertFormatPdfA:
        json.insert(QStringLiteral("ability"), pdfa->ability);
        break;
    default:
        break;
    }
    return json;
}

void applyOptions(ConvertOptions *options, const QJsonObject &json)
{
    if (!options)
        return;
    options->SetPageRange(json.value(QStringLiteral("start")).toInt(-1), json.value(QStringLiteral("end")).toInt(-1));
    if (auto *word = dynamic_cast<WordOptions *>(options))
        word->SetWordFormat(json.value(QStringLiteral("wordFormat")).toInt(1));
    if (auto *excel = dynamic_cast<ExcelOptions *>(options))
        excel->SetSingleSheet(json.value(QStringLiteral("singleSheet")).toBool(false));
    if (auto *image = dynamic_cast<ImageOptions *>(options)) {
        image->SetDpi(json.value(QStringLiteral("dpi")).toInt(150));
        image->SetImageFormat(json.value(QStringLiteral("imageFormat")).toInt(3));
        const QByteArray name = json.value(QStringLiteral("name")).toString().toUtf8();
        image->SetImageName(name.constData());
    }
    if (auto *pdfa = dynamic_cast<PdfAOptions *>(options))
        pdfa->SetPdfAAbility(json.value(QStringLiteral("ability")).toInt(3));
}

} // namespace converter
