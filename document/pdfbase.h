#pragma once

#include <pdfengine/pdsdktypes.h>

#include <QList>
#include <QMutex>
#include <QObject>
#include <QRectF>
#include <QStringList>
#include <QThread>

class IPage;
class IPageText;

// Process-wide bridge between the view and the engine (Singleton<PDFBase>): collects the system font names once on
// a thread of its own, and maps points and rectangles between a page's engine space and its rectangle in the view.
// The static functions take no lock: callers hold the global engine lock.
class PDFBase : public QObject
{
    Q_OBJECT
public:
    // The object never has a parent: it lives on its own thread.
    explicit PDFBase(QObject *parent = nullptr);
    ~PDFBase() override;

    // Stops the font thread, waiting at most 500 ms; false when it is still running (the object must then not be
    // destroyed). Call before the object is destroyed.
    bool quit();

    // Runs on the object's thread; takes the engine lock around the engine calls.
    Q_INVOKABLE void loadSystemFont();
    // Empty until loading has finished; then without duplicates or an empty name. Any thread.
    QStringList getSystemFont() const;

    static bool containsChinese(const QString &text);

    // The path with its file name cut to maxLength characters, the suffix kept; the folder is never shortened.
    static QString truncateFilePath(const QString &path, int maxLength);
    // toPage false maps page to view, true view to page. The point is changed in place and returned.
    static PDSDK_FloatPoint transformPoint(IPage *page, PDSDK_FloatPoint &point, bool toPage, const QRectF &viewRect);
    static PDSDK_FloatRect transformRect(IPage *page, const PDSDK_FloatRect &rect, bool toPage, const QRectF &viewRect);
    // A left-bottom, right-top page rectangle to its view rectangle.
    static QRectF transformRectToApp(IPage *page, const PDSDK_FloatRect &rect, const QRectF &viewRect);
    // A view rectangle to its left-bottom, right-top page rectangle.
    static PDSDK_FloatRect transformRectToPdf(IPage *page, const QRectF &rect, const QRectF &viewRect);
    // Appends the boxes covering the characters from..to, in the engine's order; boxes is not cleared first.
    static void fitCharBoxsToLineBox(IPageText *text, int from, int to, QList<PDSDK_FloatRect> &boxes);

private:
    QThread m_thread;
    mutable QMutex m_fontMutex;
    QStringList m_systemFonts;
};
