/*
 * Serves a slice of a file as a random-access read device: openRange() must succeed first, then
 * seek() and readData() turn range positions into file positions by adding the offset.
 */
#include "filerangedevice.h"

namespace objectstore {

FileRangeDevice::FileRangeDevice(const QString &path, qint64 offset, qint64 length, QObject *parent)
    : QIODevice(parent), m_file(path), m_offset(offset), m_length(length)
{
}

bool FileRangeDevice::openRange()
{
    if (m_offset < 0 || m_length < 0 || !m_file.open(QIODevice::ReadOnly) || m_file.size() < m_offset + m_length)
        return false;
    m_pos = 0;
    return open(QIODevice::ReadOnly | QIODevice::Unbuffered) && m_file.seek(m_offset);
}

bool FileRangeDevice::seek(qint64 pos)
{
    if (pos < 0 || pos > m_length || !m_file.seek(m_offset + pos) || !QIODevice::seek(pos))
        return false;
    m_pos = pos;
    return true;
}

qint64 FileRangeDevice::readData(char *data, qint64 maxSize)
{
    const qint64 left = m_length - m_pos;
    if (left <= 0)
        return -1;
    // The file is moved back whenever its own position differs from the range's: with offset 100
    // and m_pos 20, the read starts at byte 120.
    if (m_file.pos() != m_offset + m_pos && !m_file.seek(m_offset + m_pos))
        return -1;
    const qint64 got = m_file.read(data, qMin(left, maxSize));
    if (got > 0)
        m_pos += got;
    return got;
}

} // namespace objectstore
