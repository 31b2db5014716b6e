/*
 * Carries a command code, an id and a map of named values, and turns them into bytes and back. The
 * flags are keys of that one map, so the unnamed property, the local mark and the time stamp are
 * ordinary entries, read and written under the read-write lock. Arguments are held apart in
 * m_arguments and enter a map, as a variant, when the object is copied or serialized.
 */
#include "app/nornabasedata.h"

#include <QBuffer>
#include <QDataStream>
#include <QDateTime>
#include <QUuid>

const QString NornaBaseData::ArgumentsFlag = QStringLiteral("NornaLib_DataFlag_Arguments");
const QString NornaBaseData::PropertyFlag = QStringLiteral("NornaLib_DataFlag_Property");
const QString NornaBaseData::LocalFlag = QStringLiteral("NornaLib_DataFlag_Local");
const QString NornaBaseData::TimeStampFlag = QStringLiteral("NornaLib_DataFlag_TimeStamp");
const QString NornaBaseData::RequesterFlag = QStringLiteral("NornaLib_DataFlag_Requester");

namespace {
// Keys of the outer map in the stream: Serialize() and Unserialize() must use the same ones.
const QString kAllValueKey = QStringLiteral("NornaLib_Type_AllValue");
const QString kCommandKey = QStringLiteral("NornaLib_Type_Command");
} // namespace

NornaBaseData::NornaBaseData() : m_dataId(QUuid::createUuid().toString(QUuid::WithBraces)) {}

// The copy keeps the id of its source. Only the source is locked, as no other thread can know the
// new object yet. Arguments arrive as a variant under ArgumentsFlag.
NornaBaseData::NornaBaseData(const NornaBaseData &other)
{
    QReadLocker locker(&other.m_lock);
    m_dataId = other.m_dataId;
    m_commandCode = other.m_commandCode;
    m_properties = other.m_properties;
    if (other.m_arguments)
        m_properties.insert(ArgumentsFlag, other.m_arguments->ToVariant());
}

NornaBaseData::~NornaBaseData() = default;

QSharedPointer<NornaBaseData> NornaBaseData::CreateData(const unsigned long long &code)
{
    auto data = QSharedPointer<NornaBaseData>::create();
    data->m_commandCode = code;
    return data;
}

QSharedPointer<NornaBaseData> NornaBaseData::CreateData(const NornaBaseData &other)
{
    return QSharedPointer<NornaBaseData>::create(other);
}

QString NornaBaseData::dataId() const
{
    QReadLocker locker(&m_lock);
    return m_dataId;
}

unsigned long long NornaBaseData::commandCode() const
{
    QReadLocker locker(&m_lock);
    return m_commandCode;
}

bool NornaBaseData::DestoryArguments()
{
    m_arguments.reset();
    return true;
}

QVariant NornaBaseData::GetProperty(const QString &name, const QVariant &fallback) const
{
    QReadLocker locker(&m_lock);
    return m_properties.value(name, fallback);
}

void NornaBaseData::SetProperty(const QString &name, const QVariant &value)
{
    QWriteLocker locker(&m_lock);
    m_properties.insert(name, value);
}

QVariant NornaBaseData::GetProperty() const
{
    return GetProperty(PropertyFlag, QVariant());
}

void NornaBaseData::SetProperty(const QVariant &value)
{
    SetProperty(PropertyFlag, value);
}

bool NornaBaseData::IsLocalData() const
{
    // An object that was never marked counts as not local.
    return GetProperty(LocalFlag, false).toBool();
}

void NornaBaseData::SetLocalData(bool local)
{
    SetProperty(LocalFlag, local);
}

// Milliseconds since the stored time stamp: 1500 for one made 1.5 s ago. -1 stands for a missing
// or unreadable stamp; a stamp in the future gives a negative number as well.
qint64 NornaBaseData::DataDelayTime() const
{
    const QVariant stamp = GetProperty(TimeStampFlag, QVariant());
    if (!stamp.isValid() || stamp.isNull())
        return -1;
    const QDateTime time = stamp.toDateTime();
    if (!time.isValid())
        return -1;
    return time.msecsTo(QDateTime::currentDateTime());
}

QByteArray NornaBaseData::Serialize()
{
    // A write lock, because the arguments are put into m_properties below and stay there.
    QWriteLocker locker(&m_lock);
    QByteArray buffer;
    QDataStream stream(&buffer, QIODevice::WriteOnly);
    QMap<QString, QVariant> outer;
    outer.insert(kCommandKey, QVariant::fromValue<qulonglong>(m_commandCode));
    if (m_arguments)
        m_properties.insert(ArgumentsFlag, m_arguments->ToVariant());
    // The requester is a live object of this process; it never goes into the stream.
    QMap<QString, QVariant> properties = m_properties;
    properties.remove(RequesterFlag);
    outer.insert(kAllValueKey, properties);
    // The id goes first, then the map; Unserialize() reads them in this order.
    stream << m_dataId << outer;
    return buffer;
}

bool NornaBaseData::Unserialize(const QByteArray &buffer)
{
    QDataStream stream(buffer);
    QString id;
    QMap<QString, QVariant> outer;
    stream >> id;
    stream >> outer;
    // A short or damaged buffer may leave a partly filled map. Clearing it leads to the return
    // below, before any member has changed, so a failed read keeps the former content.
    if (stream.status() != QDataStream::Ok)
        outer.clear();
    if (id.isEmpty() || outer.isEmpty())
        return false;
    QWriteLocker locker(&m_lock);
    m_commandCode = outer.value(kCommandKey).toULongLong();
    m_dataId = id;
    // Replaces the whole map: entries set before, a requester included, are gone.
    m_properties = outer.value(kAllValueKey).toMap();
    return true;
}
