/*
 * Builds a row of icon, two text lines and close button, and fills the lines from a file's path
 * and a page count. setFileName keeps the file's info and setPageNumber reads the size from it, so
 * the name has to be set first.
 */
#include "ai/filelabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

FileLabel::FileLabel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("FileLabel"));
    resize(275, 56);
    setMaximumHeight(56);
    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(8);
    layout->setContentsMargins(12, 7, 12, 7);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("AiFileIcon"));
    m_icon->setFixedSize(32, 32);
    QFont noKerning = m_icon->font();
    noKerning.setKerning(false);
    m_icon->setFont(noKerning);
    m_icon->setPixmap(QPixmap(QStringLiteral(":/img/ai/pdfIcon.svg")));
    auto *texts = new QVBoxLayout;
    texts->setObjectName(QStringLiteral("verticalLayout"));
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("AiFileName"));
    m_sizePage = new QLabel(this);
    m_sizePage->setObjectName(QStringLiteral("AiFileSizePage"));
    m_sizePage->setFont(noKerning);
    texts->addWidget(m_name);
    texts->addWidget(m_sizePage);
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("AiFileClose"));
    m_close->setFixedSize(20, 20);
    layout->addWidget(m_icon);
    layout->addLayout(texts);
    layout->addWidget(m_close);
    setWindowTitle(QStringLiteral("Frame"));
}

void FileLabel::setFileName(const QString &path)
{
    m_info = QFileInfo(path);
    // Elided to the label's width at the time of the call. "report.v2.pdf" loses only its last
    // suffix and shows as "report.v2".
    m_name->setText(m_name->fontMetrics().elidedText(m_info.completeBaseName(), Qt::ElideMiddle, m_name->width()));
}

void FileLabel::setPageNumber(int pages)
{
    // Before setFileName there is no path and the size counts as 0. Units step by 1024: in an
    // English locale 1536 bytes and 3 pages give "1.50 kB · 3pages".
    const qint64 size = m_info.filePath().isEmpty() ? 0 : m_info.size();
    m_sizePage->setText(QLocale().formattedDataSize(size, 2, QLocale::DataSizeTraditionalFormat) +
                        QStringLiteral(" · ") + QString::number(pages) + QStringLiteral("pages"));
}

void FileLabel::setFileCloseButtonHidden(bool hidden)
{
    m_close->setHidden(hidden);
}
