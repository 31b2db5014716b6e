#pragma once

#include <QFile>
#include <QIODevice>

namespace objectstore {

// Reads [offset, offset + length) of a file as a device of its own, so that a part streams from the file.
class FileRangeDevice : public QIODevice
{
    Q_OBJECT
public:
    FileRangeDevice(const QString &path, qint64 offset, qint64 length, QObject *parent = nullptr);

    // False when the file cannot be opened or is shorter than the range.
    bool openRange();
    qint64 size() const override { return m_length; }
    bool isSequential() const override { return false; }
    bool seek(qint64 pos) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile m_file;
    qint64 m_offset;
    qint64 m_length;
    qint64 m_pos = 0; // read position inside the range
};

} // namespace objectstore
