/*
 * Keeps the options of an export from the caller's setter calls until the run. Callers fill a
 * record through the abstract interface that get returns, and the engine reads the same object's
 * fields through base. Languages and pages sit in one shared base, so the engine treats them alike
 * for every format.
 */
#pragma once

#include "ocr/ocrlibrary.h"

#include <QList>
#include <QString>

// The export options every engine keeps until an export runs: in this process, or handed to the worker.
namespace ocr {

// Virtual, as in the format interfaces, so that a record has a single IExportParams and these
// setters implement it; otherwise the records would stay abstract.
class ParamsBase : public virtual IExportParams
{
public:
    void setLanguages(const char *languages, int length) override
    {
        this->languages = QString::fromUtf8(languages, length);
    }
    void setPages(const int32_t *list, int count) override
    {
        pages.clear();
        for (int i = 0; i < count; ++i)
            pages.append(list[i]);
        // Set even for a count of 0; the in-process engine then still takes every page.
        pagesGiven = true;
    }
    // Leaves the PDF record's mode and dpi alone, so they carry over to the next export.
    void reset()
    {
        languages.clear();
        pages.clear();
        pagesGiven = false;
    }
    QString languages;
    QList<int> pages;
    bool pagesGiven = false;
};

class PdfParams : public IPdfExportParams, public ParamsBase
{
public:
    void setExportMode(int value) override { mode = value; }
    void setMrcMode(int) override {}
    void setDpi(int value) override { dpi = value; }
    void setScenario(int) override {}
    int mode = 1;
    // Kept as given; the in-process engine uses 300 for values below 70.
    int dpi = 300;
};

class WordParams : public IWordExportParams, public ParamsBase
{
public:
    void setOutputType(int) override {}
};

class ExcelParams : public IExcelExportParams, public ParamsBase
{
public:
    void setPagePerWorksheet(bool) override {}
    void setOutputType(int) override {}
};

class PptParams : public IPptExportParams, public ParamsBase
{
};
class TxtParams : public ITxtExportParams, public ParamsBase
{
};
class RtfParams : public IRtfExportParams, public ParamsBase
{
};
class EpubParams : public IEpubExportParams, public ParamsBase
{
};
class HtmlParams : public IHtmlExportParams, public ParamsBase
{
};

// One record of each kind, by the library's format codes.
struct ExportParamSet
{
    IExportParams *get(int format) { return base(format); }
    // Null for codes such as 1 or 9; otherwise a pointer into this set, valid only as long as the
    // set lives.
    ParamsBase *base(int format)
    {
        switch (format) {
        case 0:
            return &pdf;
        case 2:
            return &word;
        case 3:
            return &excel;
        case 4:
            return &ppt;
        case 5:
            return &rtf;
        case 6:
            return &txt;
        case 7:
            return &html;
        case 8:
            return &epub;
        default:
            return nullptr;
        }
    }
    PdfParams pdf;
    WordParams word;
    ExcelParams excel;
    PptParams ppt;
    RtfParams rtf;
    TxtParams txt;
    HtmlParams html;
    EpubParams epub;
};

} // namespace ocr
