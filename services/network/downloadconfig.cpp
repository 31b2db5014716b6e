/*
 * Keeps the state of an unfinished download in an INI file, so that a later run can go on from it.
 * A caller sets the path first; until then reading gives an empty record and writing does nothing.
 * Reader and writer share the key names and the group naming, so a change on one side needs the
 * same change on the other.
 */
#include "downloadconfig.h"

#include "app/toolutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

namespace {

// Numbers as decimal text so that 64-bit values come back at full width.
quint64 readU64(const QSettings &ini, const QString &key)
{
    // Missing or non-numeric text converts to 0.
    return ini.value(key).toString().toULongLong();
}

QString segmentGroup(int i)
{
    return QStringLiteral("segment") + QString::number(i);
}

} // namespace

DownloadConfig::DownloadConfig(QObject *parent) : QObject(parent) {}

void DownloadConfig::setConfigFile(const QString &path)
{
    if (path.isEmpty())
        return;
    m_path = path;
    // Separators are converted only when the path has no forward slash: "C:\dl\a.ini" becomes
    // "C:/dl/a.ini", while a mixed path stays as given.
    if (!path.contains(QLatin1Char('/')))
        m_path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

ConfigParam DownloadConfig::readDownloadConfig() const
{
    ConfigParam param;
    if (m_path.isEmpty() || !QFile::exists(m_path))
        return param;
    QSettings ini(m_path, QSettings::IniFormat);
    param.url = ini.value(QStringLiteral("url")).toString();
    param.md5 = ini.value(QStringLiteral("md5")).toString();
    param.crc = readU64(ini, QStringLiteral("crc"));
    param.totalSize = readU64(ini, QStringLiteral("totalSize"));
    param.downloadSize = readU64(ini, QStringLiteral("downloadSize"));
    // A negative count is read as 0, so the loop below does not run.
    param.segmentCount = qMax(0, ini.value(QStringLiteral("segmentCount")).toInt());
    for (int i = 0; i < param.segmentCount; ++i) {
        ini.beginGroup(segmentGroup(i));
        SegmentParam segment;
        segment.index = ini.value(QStringLiteral("index")).toInt();
        segment.startPos = readU64(ini, QStringLiteral("startPos"));
        segment.endPos = readU64(ini, QStringLiteral("endPos"));
        ini.endGroup();
        param.segments.append(segment);
    }
    return param;
}

void DownloadConfig::writeDownloadConfig(const ConfigParam &param) const
{
    if (m_path.isEmpty())
        return;
    ToolUtil::mkDirRecursive(QFileInfo(m_path).absolutePath());
    {
        QFile file(m_path);
        // Creating the file first shows whether the place can be written at all; if not, the
        // method returns before any key is set.
        if (!file.exists() && !file.open(QIODevice::WriteOnly))
            return;
    }
    QSettings ini(m_path, QSettings::IniFormat);
    // Without the query, where a signed link carries its signature; the record only names the file.
    ini.setValue(QStringLiteral("url"), QUrl(param.url).adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo |
                                                                 QUrl::RemoveFragment).toString());
    ini.setValue(QStringLiteral("md5"), param.md5);
    ini.setValue(QStringLiteral("crc"), QString::number(param.crc));
    ini.setValue(QStringLiteral("totalSize"), QString::number(param.totalSize));
    ini.setValue(QStringLiteral("downloadSize"), QString::number(param.downloadSize));
    ini.setValue(QStringLiteral("segmentCount"), param.segmentCount);
    // Bounded by both numbers, so a count larger than the list cannot index past its end. Groups
    // left over from a longer record are harmless, since reading stops at segmentCount.
    for (int i = 0; i < param.segmentCount && i < param.segments.size(); ++i) {
        ini.beginGroup(segmentGroup(i));
        ini.setValue(QStringLiteral("index"), param.segments.at(i).index);
        ini.setValue(QStringLiteral("startPos"), QString::number(param.segments.at(i).startPos));
        ini.setValue(QStringLiteral("endPos"), QString::number(param.segments.at(i).endPos));
        ini.endGroup();
    }
    // Pushes the keys to disk now instead of at some later moment.
    ini.sync();
}
