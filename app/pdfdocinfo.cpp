#include "app/pdfdocinfo.h"

#include "app/pdfcommon.h"

PdfDocInfo::PdfDocInfo() : requestId(PdfCommon::RequestId()) {}

bool PdfDocInfo::isPrintPermission() const
{
    return permissions & PrintBit;
}

bool PdfDocInfo::isHighPrintPermission() const
{
    return (permissions & PrintBit) && (permissions & HighPrintBit);
}

bool PdfDocInfo::isEditPermission() const
{
    return permissions & ModifyBit;
}

bool PdfDocInfo::isCopyTextPermission() const
{
    return permissions & CopyBit;
}

bool PdfDocInfo::isAnnotPermission() const
{
    return permissions & AnnotateBit;
}

bool PdfDocInfo::isFormPermission() const
{
    return permissions & (FillFormBit | AnnotateBit | ModifyBit);
}

bool PdfDocInfo::isSignaturePermission() const
{
    return permissions & (FillFormBit | AnnotateBit);
}

bool PdfDocInfo::isCopyAccessTextPermission() const
{
    return permissions & AccessibilityBit;
}

bool PdfDocInfo::isAssemblePermission() const
{
    return permissions & (AssembleBit | ModifyBit);
}

bool PdfDocInfo::isExtractPagePermission() const
{
    // The extracted pages become a file of their own without the document's protection, which grants every right:
    // they may go only where the document withholds none, or it would be printed or changed one extraction away.
    const quint32 every = PrintBit | ModifyBit | CopyBit | AnnotateBit | FillFormBit | AccessibilityBit | AssembleBit
                          | HighPrintBit;
    return (permissions & every) == every;
}

void PdfDocInfo::setAssemblePermission(bool allowed)
{
    if (allowed)
        permissions |= AssembleBit;
    else
        permissions &= ~quint32(AssembleBit);
}
