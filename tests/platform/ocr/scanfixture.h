#pragma once

#include <pdfengine/jobdocument.h>

#include "fixtures/pdffixtures.h"

#include <QDir>
#include <QFont>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

// A "scan": pages of known text rendered at dpi and put back into a PDF as images only, each page its original
// size. Empty on failure.
inline QString writeScan(const QString &folder, const QString &name, int pages, int dpi = 300,
                         const QByteArray &password = QByteArray())
{
    const QString source = PdfFixtures::writePages(folder, QStringLiteral("scan-source-") + name,
                                                   PdfFixtures::knownTextPages(pages));
    JobDocument doc;
    if (doc.open(source, QByteArray()) != JobResult::Ok)
        return QString();
    QStringList images;
    for (int i = 0; i < pages; ++i) {
        QImage image;
        if (doc.renderPage(i, dpi, &image) != JobResult::Ok)
            return QString();
        const QString file = QDir(folder).filePath(QStringLiteral("scan-%1-%2.png").arg(name).arg(i));
        if (!image.save(file))
            return QString();
        images.append(file);
    }
    const QString out = QDir(folder).filePath(name);
    if (VYX_ImagesToPdf(images, out, {}) != JobResult::Ok)
        return QString();
    if (password.isEmpty())
        return out;
    // Encrypted: the scan's pages copied into a locked file by page content is more than the fixtures offer, so
    // the lock goes on a text file of the same pages instead.
    PdfFixtures::Security security;
    security.userPassword = QString::fromLatin1(password);
    security.ownerPassword = QStringLiteral("owner");
    return PdfFixtures::writeEncrypted(folder, name, PdfFixtures::knownTextPages(pages), security);
}

// writeScan's first page with one word of real text typed in its top margin, as a label added to a scan is: the
// picture over the whole page, the label drawn over it. Needs a GUI application (fonts are written). Empty on failure.
inline QString writeLabelledScan(const QString &folder, const QString &name, const QString &label)
{
    const QString scan = writeScan(folder, QStringLiteral("unlabelled-") + name, 1);
    JobDocument doc;
    QImage image;
    if (scan.isEmpty() || doc.open(scan, QByteArray()) != JobResult::Ok ||
        doc.renderPage(0, 300, &image) != JobResult::Ok)
        return QString();
    const QSizeF size = doc.pageSize(0);
    const QString out = QDir(folder).filePath(name);
    QPdfWriter writer(out);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(QPageSize(size, QPageSize::Point));
    QPainter painter;
    if (!painter.begin(&writer))
        return QString();
    painter.drawImage(QRectF(QPointF(0, 0), size), image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(size.width() - 160, 36), label);
    return painter.end() ? out : QString();
}
