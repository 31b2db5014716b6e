#pragma once

#include <QList>
#include <QObject>
#include <QString>

// One byte range of a download. startPos is the next byte to fetch; the segment is complete once it passes
// endPos (the last byte, inclusive).
struct SegmentParam
{
    quint64 startPos = 0;
    quint64 endPos = 0;
    int index = 0;

    bool isComplete() const { return startPos > endPos; }
};

// The resume record of one download.
struct ConfigParam
{
    quint64 crc = 0;
    quint64 totalSize = 0;
    quint64 downloadSize = 0;
    QString md5;
    QString url;
    int segmentCount = 0;
    QList<SegmentParam> segments;
};

// Reads and writes a resume record (INI: top-level keys, then one group "segment<i>" per segment).
class DownloadConfig : public QObject
{
    Q_OBJECT
public:
    explicit DownloadConfig(QObject *parent = nullptr);

    void setConfigFile(const QString &path);
    QString configFile() const { return m_path; }
    ConfigParam readDownloadConfig() const;
    void writeDownloadConfig(const ConfigParam &param) const;

private:
    QString m_path;
};
