/*
 * Checks a command record that carries an identifier, a command code, a property map and an
 * optional typed arguments object, and can be turned into bytes and back. The arguments exist in
 * two forms: the live object, and a map under ArgumentsFlag among the properties. Only the map
 * form travels in the bytes or into a copied record, and GetTypedArguments builds an object from
 * it on demand. Several cases therefore look at both forms, or compare the record before and after
 * a call.
 */
#include "app/nornabasedata.h"
#include "config/pdfconvertconfig.h"
#include "support/testmain.h"

#include <QDataStream>
#include <QDateTime>
#include <QRegularExpression>
#include <QtTest>

class tst_NornaBaseData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newRecord()
    {
        const QSharedPointer<NornaBaseData> data = NornaBaseData::CreateData(0);
        static const QRegularExpression braced(
            QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$"));
        QVERIFY(braced.match(data->dataId()).hasMatch());
        QCOMPARE(data->commandCode(), 0ULL);
        QVERIFY(!data->GetArguments());
        QVERIFY(!data->IsLocalData());
        // -1 means that no usable time stamp is set; delayTime() below gets the same answer for an
        // invalid one.
        QCOMPARE(data->DataDelayTime(), qint64(-1));
        QVERIFY(!data->GetProperty().isValid());
    }

    void serializeNewRecordStreamForm()
    {
        NornaBaseData data;
        const QByteArray bytes = data.Serialize();
        // The bytes are read field by field to pin the layout: identifier, quint32 count, then key
        // and value pairs. Qt streams a QVariantMap in the same way.
        QDataStream stream(bytes);
        QString id;
        quint32 count = 0;
        QString firstKey;
        QVariant firstValue;
        QString secondKey;
        QVariant secondValue;
        stream >> id >> count >> firstKey >> firstValue >> secondKey >> secondValue;
        QCOMPARE(stream.status(), QDataStream::Ok);
        // Nothing may follow the second pair, so a field added to the format shows up here.
        QVERIFY(stream.atEnd());
        QCOMPARE(id, data.dataId());
        QCOMPARE(count, 2u);
        QCOMPARE(firstKey, QStringLiteral("NornaLib_Type_AllValue"));
        QCOMPARE(firstValue.toMap(), QVariantMap());
        QCOMPARE(secondKey, QStringLiteral("NornaLib_Type_Command"));
        // toULongLong() would convert other number types as well, so the stored type is checked on
        // its own.
        QCOMPARE(secondValue.metaType().id(), int(QMetaType::ULongLong));
        QCOMPARE(secondValue.toULongLong(), 0ULL);
    }

    void roundTripKeepsPropertiesNotArgumentsNorRequester()
    {
        const QSharedPointer<NornaBaseData> source = NornaBaseData::CreateData(42);
        source->SetProperty(QStringLiteral("name"), QStringLiteral("value"));
        source->SetLocalData(true);
        source->SetProperty(NornaBaseData::RequesterFlag, 7);
        source->CreateArguments<PdfConvertConfig>()->ocr = 1;
        // Serializing must leave the source untouched: the requester is left out of the bytes
        // only, as the checks on both records show.
        const QByteArray bytes = source->Serialize();
        // The arguments' map form stays in the record; the requester is still there.
        QVERIFY(source->GetProperty(NornaBaseData::ArgumentsFlag, QVariant()).isValid());
        QCOMPARE(source->GetProperty(NornaBaseData::RequesterFlag, QVariant()).toInt(), 7);

        NornaBaseData target;
        QVERIFY(target.Unserialize(bytes));
        QCOMPARE(target.dataId(), source->dataId());
        QCOMPARE(target.commandCode(), 42ULL);
        QCOMPARE(target.GetProperty(QStringLiteral("name"), QVariant()).toString(), QStringLiteral("value"));
        QVERIFY(target.IsLocalData());
        QVERIFY(!target.GetProperty(NornaBaseData::RequesterFlag, QVariant()).isValid());
        QVERIFY(!target.GetArguments());
        // 12 is the type number PdfConvertConfig writes under NornaType. The receiver has the map
        // form, while GetArguments() stays null because no object has been built yet.
        QCOMPARE(AbstractStruct::Type(target.GetProperty(NornaBaseData::ArgumentsFlag, QVariant())), 12);
    }

    void unserializeRefusesBadInput_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty buffer") << QByteArray();
        QByteArray emptyId;
        {
            QDataStream stream(&emptyId, QIODevice::WriteOnly);
            // The map after the empty identifier can be read without trouble, so the refusal does
            // not come from a broken stream.
            stream << QString() << QVariantMap{{QStringLiteral("NornaLib_Type_Command"), 1}};
        }
        QTest::newRow("empty identifier") << emptyId;
        QByteArray truncated = NornaBaseData().Serialize();
        // The record ends with the command code's eight value bytes, so cutting five leaves the
        // last value incomplete after everything before it has been read.
        truncated.chop(5);
        QTest::newRow("truncated map") << truncated;
        // The length is given explicitly: four raw bytes, which land where the stream expects a
        // string length, plus eight characters of text.
        QTest::newRow("garbage") << QByteArray("\xff\xff\xff\xfe garbage", 12);
    }

    void unserializeRefusesBadInput()
    {
        QFETCH(QByteArray, bytes);
        const QSharedPointer<NornaBaseData> data = NornaBaseData::CreateData(5);
        data->SetProperty(QStringLiteral("keep"), 1);
        const QString id = data->dataId();
        // A refused buffer must change nothing. The identifier, the code 5 and the extra property
        // are set beforehand so that a half-applied read would be noticed.
        QVERIFY(!data->Unserialize(bytes));
        QCOMPARE(data->dataId(), id);
        QCOMPARE(data->commandCode(), 5ULL);
        QCOMPARE(data->GetProperty(QStringLiteral("keep"), QVariant()).toInt(), 1);
    }

    void copyRebuildsArgumentsWithoutValues()
    {
        NornaBaseData source;
        auto *config = source.CreateArguments<PdfConvertConfig>();
        config->ocr = 1;
        config->ocrLanguages = {QStringLiteral("4")};
        const QSharedPointer<NornaBaseData> copy = NornaBaseData::CreateData(source);
        QVERIFY(!copy->GetArguments());
        // The copy has no object until this call, which builds one with default values: neither
        // ocr 1 nor the language comes across. A second call returns the same object instead of
        // building another.
        PdfConvertConfig *rebuilt = copy->GetTypedArguments<PdfConvertConfig>();
        QVERIFY(rebuilt);
        QCOMPARE(rebuilt->ocr, 0);
        QVERIFY(rebuilt->ocrLanguages.isEmpty());
        QCOMPARE(copy->GetTypedArguments<PdfConvertConfig>(), rebuilt);
    }

    void typedArgumentsOfAnotherTypeGiveNull()
    {
        NornaBaseData data;
        // Type 3 is not PdfConvertConfig's 12, so no object may be built from this map. The second
        // record has no arguments map at all.
        data.SetProperty(NornaBaseData::ArgumentsFlag, QVariantMap{{QStringLiteral("NornaType"), 3}});
        QVERIFY(!data.GetTypedArguments<PdfConvertConfig>());
        QVERIFY(!data.GetArguments());
        NornaBaseData none;
        QVERIFY(!none.GetTypedArguments<PdfConvertConfig>());
    }

    void createArgumentsTwiceWarnsOnce()
    {
        NornaBaseData data;
        data.CreateArguments<PdfConvertConfig>()->ocr = 2;
        // The expected message must be registered before the call that logs it and must match to
        // the letter, spelling included. The test fails if it does not arrive.
        QTest::ignoreMessage(QtWarningMsg, "NornaLib >  Arguments is already exist! Its will destory and recreate!");
        PdfConvertConfig *fresh = data.CreateArguments<PdfConvertConfig>();
        QCOMPARE(fresh->ocr, 0);
        QCOMPARE(data.GetArguments(), fresh);
        QVERIFY(data.DestoryArguments());
        QVERIFY(!data.GetArguments());
    }

    void structTypeOfVariants()
    {
        QCOMPARE(AbstractStruct::Type(QVariant(5)), 0);
        QCOMPARE(AbstractStruct::Type(QVariantMap()), 0);
        PdfConvertConfig config;
        // With all members at their defaults, the map form holds nothing but the type number.
        QCOMPARE(config.ToVariant().toMap(), (QVariantMap{{QStringLiteral("NornaType"), 12}}));
        QVERIFY(!config.FromVariant(QVariantMap{{QStringLiteral("NornaType"), 11}}));
    }

    void delayTime()
    {
        NornaBaseData data;
        data.SetProperty(NornaBaseData::TimeStampFlag, QDateTime::currentDateTime().addMSecs(-5000));
        // At least 5000 rather than exactly, since the clock moves on between setting the stamp
        // and reading the delay.
        QVERIFY(data.DataDelayTime() >= 5000);
        data.SetProperty(NornaBaseData::TimeStampFlag, QDateTime());
        QCOMPARE(data.DataDelayTime(), qint64(-1));
    }
};

VYX_TEST_GUILESS_MAIN(tst_NornaBaseData)
#include "tst_nornabasedata.moc"
