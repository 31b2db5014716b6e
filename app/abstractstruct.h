#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

// Base of the typed structures a command record carries. A structure converts to and from a
// QMap<QString, QVariant> tagged with its type number under "NornaType".
class AbstractStruct
{
public:
    enum StructType : int {
        NoneType = 0,
        PdfConvertConfigType = 12,
    };

    explicit AbstractStruct(StructType type) : m_type(type) {}
    virtual ~AbstractStruct() = default;

    StructType Type() const { return m_type; }
    // "NornaType" of a map variant; 0 when the variant holds no map or no such key.
    static int Type(const QVariant &value);

    // The map form: what ToTemplate adds, plus "NornaType".
    virtual QVariant ToVariant();
    // Takes the map form when its type is this structure's; false (and nothing changed) otherwise.
    virtual bool FromVariant(const QVariant &value);

    virtual QVariant ToTemplate(QMap<QString, QVariant> &map) = 0;
    virtual void FromTemplate(const QVariant &value) = 0;

private:
    StructType m_type;
};

using NornaAbstractStruct = AbstractStruct;
