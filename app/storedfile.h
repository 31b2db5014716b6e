#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Reading, guarding and keeping aside the program's own stored files (the JSON stores, the settings file): they
// may have been replaced by anything, a link to a device or a pipe included. Static members only; any thread.
class StoredFile
{
public:
    // Far above any real store (a long history is a few MB); a larger file is treated as damaged.
    static constexpr qint64 kMaxSize = 64 * 1024 * 1024;

    enum class ReadResult {
        Ok,
        // Nothing at the path (a dangling link included).
        Missing,
        // Not a regular file (a device, a pipe, a folder) or larger than kMaxSize; nothing was read from it.
        Damaged,
        // A regular file that cannot be opened or read (no permission, an input error).
        Unreadable
    };

    // Reads the whole file at path (following links) into *content, never more than kMaxSize bytes and never
    // waiting on a pipe. *content is empty unless the result is Ok; *why carries the reason otherwise.
    static ReadResult read(const QString &path, QByteArray *content, QString *why = nullptr);

    // Reads a stored JSON object. Content that is no JSON object, or a file read() calls damaged, is kept aside
    // (keepAside) and logged as "<damaged>; kept aside as ..." (damaged says what is wrong, e.g. "config does not
    // parse"); the result is then Damaged and *object empty. An empty or blank file reads as an empty object (Ok)
    // and stays where it is. Missing and Unreadable are not logged.
    static ReadResult readObject(const QString &path, QJsonObject *object, const QString &damaged,
                                 QString *why = nullptr);

    // Whether a write may replace the file at path: nothing is there, or it (a link's final target) is a regular
    // file. A write that would rename its new file over a device or a pipe must fail instead.
    static bool replaceable(const QString &path, QString *why = nullptr);

    // Moves a damaged file (a link itself, never its target) aside under a name no earlier copy holds:
    // "<path>.bad", or "<path>.bad-<UTC time>[-n]" when that is taken. The new name, empty on failure.
    static QString keepAside(const QString &path);
};
