/*
 * Tags a structure's map with its type number and checks that tag before reading a map back.
 */
#include "app/abstractstruct.h"

namespace {
const QString kTypeKey = QStringLiteral("NornaType");
}

int AbstractStruct::Type(const QVariant &value)
{
    if (value.metaType().id() != QMetaType::QVariantMap)
        return 0;
    return value.toMap().value(kTypeKey).toInt();
}

QVariant AbstractStruct::ToVariant()
{
    QMap<QString, QVariant> map;
    ToTemplate(map);
    // Inserted last, so the tag replaces any equal key ToTemplate added.
    map.insert(kTypeKey, int(m_type));
    return map;
}

bool AbstractStruct::FromVariant(const QVariant &value)
{
    if (Type(value) != int(m_type))
        return false;
    FromTemplate(value);
    return true;
}
