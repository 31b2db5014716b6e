#pragma once

#include "config/pdfhistoryconfig.h"
#include "config/abstractconfig.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QRect>
#include <QSharedPointer>

// The recent-file history in "historyFiles.json": one entry per local PDF, keyed by its path under "History",
// with its dates, lock state, cover image, last view and list flags. At most 200 entries when one is added.
// GUI thread only.
class HistoryConfig : public AbstractConfig
{
    Q_OBJECT
public:
    explicit HistoryConfig(QObject *parent = nullptr);

    void init() override;

    // A new record read from the entry (document dates not read); its changeMask is 0x20.
    QSharedPointer<PdfHistoryConfig> getConfig(const QString &path);
    // A new record read from the entry, dates included, with the given mask; emits ToUpdateOpenHis.
    QSharedPointer<PdfHistoryConfig> upDataConfig(const QString &path, int mask);
    // One record per entry, in path order.
    QList<QSharedPointer<PdfHistoryConfig>> getConfigList();
    bool isExist(const QString &path);

    // Adds or renews the entry of an opened file (files of the temp and ocrTemp folders are ignored), evicting
    // the oldest entry when the history is full; emits ToAddItem, then saves.
    void create(QSharedPointer<PdfHistoryConfig> record);
    // Writes the keys the record's changeMask selects; removes the entry when its fileFlags are 0.
    void save(QSharedPointer<PdfHistoryConfig> record);
    // Moves the entry of oldRecord's path to newRecord's path, keeping every stored field.
    void rename(QSharedPointer<PdfHistoryConfig> newRecord, QSharedPointer<PdfHistoryConfig> oldRecord);
    void deleteHistoryConfig(QSharedPointer<PdfHistoryConfig> record);
    // Removes the entry opened longest ago when the history holds 200 entries or more.
    void checkEarliestConfig();

    // AppData + "/cover/" + name + ".jpg".
    static QString getImagePath(const QString &name);
    // MD5 of the path + ".png".
    static QString imageName(const QString &path);
    // "[x,y,w,h]".
    static QString formatRect(const QRect &rect);
    // The rectangle of a "[x,y,w,h]" text: its first four parts, one that is not a number counting as 0; the null
    // rectangle when it has fewer than four parts.
    static QRect toRect(const QString &text);

    QMap<QDateTime, QString> getRecentFile();

    static constexpr int MaxEntries = 200;

Q_SIGNALS:
    void ToAddItem(QSharedPointer<PdfHistoryConfig> record);
    void ToUpdateOpenHis(QSharedPointer<PdfHistoryConfig> record);
    void ToUpdateOpenHisList(const QList<QSharedPointer<PdfHistoryConfig>> &records);
    void ToUpdateNavigation(QSharedPointer<PdfHistoryConfig> record);
    void ToDeleteData(QSharedPointer<PdfHistoryConfig> record);

private:
    QVariant entryValue(const QString &path, const QString &key);
    void readCommon(const QSharedPointer<PdfHistoryConfig> &record, const QString &path);
};

Q_DECLARE_METATYPE(QSharedPointer<PdfHistoryConfig>)
