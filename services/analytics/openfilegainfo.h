#pragma once

#include <QString>

// How the document being opened was reached and what came of it; the openers fill it in step by step.
struct OpenFileGaInfo
{
    QString openFrom;  // "FromHomePage", "FromTopBar", ...; empty when the opener set nothing
    QString location;  // "Cloud" or "Local"
    QString fileSize;  // bytes in decimal followed by "B"
    QString result;    // "Success", "Failed", ...
    QString docType;   // the kind of document found once it is open
};
