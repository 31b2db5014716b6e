#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

// One JSON configuration file held in memory as a tree of values, with read, set and delete by key path. The
// file is read once by init(); every change rewrites the whole file atomically. GUI thread only.
class AbstractConfig : public QObject
{
    Q_OBJECT
public:
    explicit AbstractConfig(QObject *parent = nullptr);
    ~AbstractConfig() override;

    QString filePath() const { return m_filePath; }
    // AppData + "/config/".
    static QString configDir();

public Q_SLOTS:
    // The value at the key path; invalid when the path leads nowhere.
    virtual QVariant GetConfig(const QList<QString> &keys);
    // Puts the value at the key path, creating the levels on the way, and rewrites the file. True when the file
    // was written; the tree keeps the change either way.
    virtual bool SetConfig(const QList<QString> &keys, const QVariant &value);
    // Loads the file into the tree. A file that does not parse, is no regular file or is too large is kept aside
    // under a name of its own (StoredFile::keepAside) and the tree starts empty.
    virtual void init();

public:
    // Removes the value at the key path and rewrites the file; false when nothing was written (also when the
    // tree became empty).
    bool deleteConfig(const QList<QString> &keys);
    // Writes tree to path through a temporary file and an atomic rename; fails when path (a link's target) exists
    // and is no regular file.
    bool SetConfigToFile(const QString &path, const QMap<QString, QVariant> &tree);

    bool ConfigModifyRecursion(QMap<QString, QVariant> &level, const QList<QString> &keys, const QVariant &value);
    bool ConfigDeleteRecursion(QMap<QString, QVariant> &level, const QList<QString> &keys);

    // Test hook: every following write stops after the temporary file is written and before the rename, as a
    // crash there would, and reports failure.
    static void setInterruptWritesForTest(bool interrupt);
    // At start-up: the file writes asked for before the first page paint (the start time, the opened file's
    // record) are made once it is done, one per file, or when the configuration goes. Each write costs a flush
    // to disk. The tree holds the changes at once either way. Turning it off makes the held writes now.
    static void setHoldWritesUntilFirstPaint(bool hold);
    // Makes a held write now; false when it failed.
    bool writeHeld();

protected:
    // Holds back the file writes of the sets and deletes made while it lives and writes the file once at its
    // end; a record of many keys then costs one atomic rewrite instead of one per key.
    class WriteBatch
    {
    public:
        explicit WriteBatch(AbstractConfig *config) : m_config(config)
        {
            if (m_config->m_batchDepth++ == 0)
                m_config->m_batchWriteFailed = false;
        }
        ~WriteBatch() { m_config->endBatch(); }
        WriteBatch(const WriteBatch &) = delete;
        WriteBatch &operator=(const WriteBatch &) = delete;

    private:
        AbstractConfig *m_config;
    };

    // Whether the file write at the end of the last outermost batch failed.
    bool batchWriteFailed() const { return m_batchWriteFailed; }

    QString m_filePath;
    QMap<QString, QVariant> m_config;

private:
    void endBatch();
    // The file write of a change: held until the first paint (true) or made now.
    bool writeFile();

    bool m_held = false;

    int m_batchDepth = 0;
    bool m_batchDirty = false;
    bool m_batchWriteFailed = false;
};
