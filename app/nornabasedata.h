#pragma once

#include "app/abstractstruct.h"

#include <QByteArray>
#include <QMap>
#include <QReadWriteLock>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <QtDebug>

#include <memory>

// A command record: identifier, command code, named properties and one owned typed structure (the arguments),
// with a byte-stream form. Shared as QSharedPointer<NornaBaseData>. The lock guards the properties, the code and
// the identifier; the arguments are set up by the owner before the record is shared.
class NornaBaseData
{
public:
    static const QString ArgumentsFlag; // "NornaLib_DataFlag_Arguments"
    static const QString PropertyFlag;  // "NornaLib_DataFlag_Property"
    static const QString LocalFlag;     // "NornaLib_DataFlag_Local"
    static const QString TimeStampFlag; // "NornaLib_DataFlag_TimeStamp"
    static const QString RequesterFlag; // "NornaLib_DataFlag_Requester", never serialised

    NornaBaseData();
    // Copies identifier, code and properties; the source's arguments travel as their map form only.
    NornaBaseData(const NornaBaseData &other);
    NornaBaseData &operator=(const NornaBaseData &) = delete;
    ~NornaBaseData();

    static QSharedPointer<NornaBaseData> CreateData(const unsigned long long &code);
    static QSharedPointer<NornaBaseData> CreateData(const NornaBaseData &other);

    QString dataId() const;
    unsigned long long commandCode() const;

    // Owned by the record; may be null.
    AbstractStruct *GetArguments() const { return m_arguments.get(); }
    bool DestoryArguments();

    // Replaces any arguments with a new T (logging when one existed). No lock: call before sharing the record.
    template <typename T> T *CreateArguments()
    {
        if (m_arguments) {
            qWarning() << "NornaLib > "
                       << "Arguments is already exist! Its will destory and recreate!";
            m_arguments.reset();
        }
        auto *created = new T;
        m_arguments.reset(created);
        return created;
    }

    // The arguments as T; rebuilt from the stored map form when the record has none (a copy or an unserialised
    // record). Null when there are none or they are of another type.
    template <typename T> T *GetTypedArguments()
    {
        {
            QReadLocker locker(&m_lock);
            if (m_arguments)
                return dynamic_cast<T *>(m_arguments.get());
        }
        QWriteLocker locker(&m_lock);
        if (m_arguments)
            return dynamic_cast<T *>(m_arguments.get());
        const auto found = m_properties.constFind(ArgumentsFlag);
        if (found == m_properties.constEnd())
            return nullptr;
        auto created = std::make_unique<T>();
        if (!created->FromVariant(found.value()))
            return nullptr;
        m_arguments = std::move(created);
        return static_cast<T *>(m_arguments.get());
    }

    QVariant GetProperty(const QString &name, const QVariant &fallback) const;
    void SetProperty(const QString &name, const QVariant &value);
    QVariant GetProperty() const;
    void SetProperty(const QVariant &value);
    bool IsLocalData() const;
    void SetLocalData(bool local);
    // Milliseconds since the "TimeStamp" property; -1 when it is absent or null.
    qint64 DataDelayTime() const;

    QByteArray Serialize();
    // False (record unchanged) for an empty buffer, an empty identifier or an unreadable map.
    bool Unserialize(const QByteArray &buffer);

private:
    QString m_dataId;
    unsigned long long m_commandCode = 0;
    std::unique_ptr<AbstractStruct> m_arguments;
    QMap<QString, QVariant> m_properties;
    mutable QReadWriteLock m_lock;
};
