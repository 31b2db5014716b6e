// One face of a font collection as a font file of its own, so that it can be embedded and written with.

#include "fontcollection_p.h"

#include <cstring>
#include <vector>

namespace vyxengine {

namespace {

quint32 read32(const unsigned char *p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

void write32(unsigned char *p, quint32 value)
{
    p[0] = (value >> 24) & 0xFF;
    p[1] = (value >> 16) & 0xFF;
    p[2] = (value >> 8) & 0xFF;
    p[3] = value & 0xFF;
}

size_t padded(size_t length)
{
    return (length + 3) & ~size_t(3);
}

struct TableRecord
{
    quint32 tag;
    quint32 checksum;
    quint32 offset;
    quint32 length;
};

constexpr size_t kDirectoryHeader = 12;
constexpr size_t kRecordSize = 16;

} // namespace

bool isFontCollection(const unsigned char *data, size_t size)
{
    return data && size >= kDirectoryHeader && std::memcmp(data, "ttcf", 4) == 0;
}

fz_buffer *collectionFace(fz_context *ctx, const unsigned char *data, size_t size, int index)
{
    if (!isFontCollection(data, size) || index < 0)
        return nullptr;
    // The collection header: tag, version, face count, then the offset of each face's table directory.
    const size_t faces = read32(data + 8);
    if (size_t(index) >= faces || (size - kDirectoryHeader) / 4 <= size_t(index))
        return nullptr;
    const size_t directory = read32(data + kDirectoryHeader + 4 * size_t(index));
    if (directory > size || size - directory < kDirectoryHeader)
        return nullptr;
    const unsigned char *dir = data + directory;
    const size_t count = size_t(dir[4]) << 8 | dir[5];
    if (count == 0 || (size - directory - kDirectoryHeader) / kRecordSize < count)
        return nullptr;
    // Table offsets count from the start of the collection, and tables may be shared with other faces.
    std::vector<TableRecord> tables(count);
    size_t lengths = 0;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char *r = dir + kDirectoryHeader + kRecordSize * i;
        TableRecord &t = tables[i];
        t = {read32(r), read32(r + 4), read32(r + 8), read32(r + 12)};
        if (t.offset > size || t.length > size - t.offset)
            return nullptr;
        // The tables of one face do not overlap, so together they fit into the collection.
        lengths += t.length;
        if (lengths > size)
            return nullptr;
    }
    size_t total = kDirectoryHeader + kRecordSize * count;
    for (const TableRecord &t : tables)
        total += padded(t.length);

    fz_buffer *out = fz_new_buffer(ctx, total);
    unsigned char *p = out->data;
    std::memset(p, 0, total);
    // The directory's header as it is (sfnt version and the search fields, which depend only on the count), the
    // records with offsets into the new file, then the tables, each padded to four bytes.
    std::memcpy(p, dir, kDirectoryHeader);
    size_t offset = kDirectoryHeader + kRecordSize * count;
    size_t head = 0;
    for (size_t i = 0; i < count; ++i) {
        const TableRecord &t = tables[i];
        unsigned char *r = p + kDirectoryHeader + kRecordSize * i;
        write32(r, t.tag);
        write32(r + 4, t.checksum);
        write32(r + 8, quint32(offset));
        write32(r + 12, t.length);
        std::memcpy(p + offset, data + t.offset, t.length);
        if (t.tag == 0x68656164u && t.length >= 12) // 'head'
            head = offset;
        offset += padded(t.length);
    }
    out->len = total;
    // The whole file's checksum lives in 'head': computed with the field zero, as the file's words' sum subtracted
    // from a fixed value.
    if (head) {
        write32(p + head + 8, 0);
        quint32 sum = 0;
        for (size_t i = 0; i < total; i += 4)
            sum += read32(p + i);
        write32(p + head + 8, 0xB1B0AFBAu - sum);
    }
    return out;
}

} // namespace vyxengine
