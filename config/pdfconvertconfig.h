#pragma once

#include "app/abstractstruct.h"

#include <QStringList>

// The conversion settings as a typed structure. Its map form carries the type only: the values live in the
// object and do not travel with a copied or serialised record.
class PdfConvertConfig : public AbstractStruct
{
public:
    PdfConvertConfig() : AbstractStruct(PdfConvertConfigType) {}

    QVariant ToTemplate(QMap<QString, QVariant> &map) override { return map; }
    void FromTemplate(const QVariant &) override {}

    int ocr = 0;
    QStringList ocrLanguages;
    int excelConvert = 0;
    int imageConvert = 0;
    int imageQuality = 0;
    int imageZoom = 0;
    int imageBorder = 0;
    int pdfAFormat = 0;
};
