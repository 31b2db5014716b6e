/*
 * Carries the options of one format from one process to another: toJson writes the record that get
 * picks, and applyOptions sets the values on another record through its public setters. The two
 * share only the key names, so a key added or renamed on one side must follow on the other. An
 * absent key gives the default that a fresh record has.
 */
#include "options_p.h"

#include <QJsonArray>

namespace converter {

// The set keeps ownership of the record returned; reset() replaces the records, so a pointer taken
// before it must not be used after it.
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
    case ConvertFormatPrint:
        return print.get();
    default:
        return nullptr;
    }
}

QJsonObject OptionSet::toJson(int format) const
{
    QJsonObject json;
    // Each format with a record has a page range; for the others rangeOf gives null and the object
    // stays empty.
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
    case ConvertFormatPrint: {
        json.insert(QStringLiteral("pages"), print->pages);
        json.insert(QStringLiteral("copies"), print->copies);
        json.insert(QStringLiteral("collate"), print->collate);
        QJsonArray paper;
        for (double value : print->paper)
            paper.append(value);
        json.insert(QStringLiteral("paper"), paper);
        json.insert(QStringLiteral("scale"), print->scale);
        json.insert(QStringLiteral("annotations"), print->annotations);
        json.insert(QStringLiteral("grayscale"), print->grayscale);
        break;
    }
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
    // The record's type, not a format number, decides which keys are read from here on, so keys of
    // another format are ignored.
    if (auto *word = dynamic_cast<WordOptions *>(options))
        word->SetWordFormat(json.value(QStringLiteral("wordFormat")).toInt(1));
    if (auto *excel = dynamic_cast<ExcelOptions *>(options))
        excel->SetSingleSheet(json.value(QStringLiteral("singleSheet")).toBool(false));
    if (auto *image = dynamic_cast<ImageOptions *>(options)) {
        image->SetDpi(json.value(QStringLiteral("dpi")).toInt(150));
        image->SetImageFormat(json.value(QStringLiteral("imageFormat")).toInt(3));
        // The setter takes a char pointer, so the bytes are kept in a local that outlives the
        // call.
        const QByteArray name = json.value(QStringLiteral("name")).toString().toUtf8();
        image->SetImageName(name.constData());
    }
    if (auto *pdfa = dynamic_cast<PdfAOptions *>(options))
        pdfa->SetPdfAAbility(json.value(QStringLiteral("ability")).toInt(3));
    if (auto *print = dynamic_cast<PrintOptions *>(options)) {
        const QByteArray pages = json.value(QStringLiteral("pages")).toString().toUtf8();
        print->SetPages(pages.constData());
        print->SetCopies(json.value(QStringLiteral("copies")).toInt(1), json.value(QStringLiteral("collate")).toBool(true));
        const QJsonArray paper = json.value(QStringLiteral("paper")).toArray();
        // Width, height and the four edges count only together: a list of another length leaves
        // the record's paper as it was, A4 in a fresh one.
        if (paper.size() == 6) {
            print->SetPaper(paper.at(0).toDouble(), paper.at(1).toDouble(), paper.at(2).toDouble(),
                            paper.at(3).toDouble(), paper.at(4).toDouble(), paper.at(5).toDouble());
        }
        // PrintOptionsImpl turns a zero or negative scale into 1.
        print->SetScale(json.value(QStringLiteral("scale")).toDouble(1));
        print->SetAnnotations(json.value(QStringLiteral("annotations")).toBool(true));
        print->SetGrayscale(json.value(QStringLiteral("grayscale")).toBool(false));
    }
}

} // namespace converter
