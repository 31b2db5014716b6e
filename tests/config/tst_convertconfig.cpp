/*
 * Checks how ConvertConfig creates, reads and updates ConvertConfig.json, which holds a "Default"
 * and a "Custom" group of conversion settings. A test runs init() on a fresh object, then goes
 * through save() or getConfig(), and judges the result by reading the file again with its own
 * helpers. The expected content is built from kDefaults. The config directory is deleted before
 * each test, so no test depends on what another one wrote.
 */
#include "config/pdfconvertconfig.h"
#include "config/convertconfig.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QtTest>

namespace {

// The name is appended without a separator, so this relies on configDir() ending in a slash. The
// path is built on each call, not in a global, so it isn't asked for before initTestCase() has
// run.
QString filePath()
{
    return AbstractConfig::configDir() + QStringLiteral("ConvertConfig.json");
}

// Gives the raw bytes, for tests that must show the file was not touched at all. A file that can't
// be opened gives an empty array.
QByteArray readAll()
{
    QFile file(filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A missing or malformed file gives an empty object, so a comparison with expected settings fails
// normally.
QJsonObject readFile()
{
    return QJsonDocument::fromJson(readAll()).object();
}

// OcrLanguages is a plain string here, while save() writes it as an array. Key case matters in
// comparisons, as in "ImageZOOM" and "pdfAFormat".
const QJsonObject kDefaults{{QStringLiteral("Ocr"), 2},          {QStringLiteral("OcrLanguages"), QStringLiteral("4")},
                            {QStringLiteral("ExcelConvert"), 1}, {QStringLiteral("ImageConvert"), 0},
                            {QStringLiteral("ImageQuality"), 0}, {QStringLiteral("ImageZOOM"), 100},
                            {QStringLiteral("ImageBorder"), 1},  {QStringLiteral("pdfAFormat"), 3}};

} // namespace

class tst_ConvertConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt runs this once, ahead of the first init(), so QStandardPaths already returns its test
    // locations when directories are deleted.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Qt calls this before every test function and every data row, which is why each row expects
    // the "cannot open config:" warning again.
    void init() { QDir(AbstractConfig::configDir()).removeRecursively(); }

    void firstAndSecondStart()
    {
        {
            // The inner scope destroys this object before the file is edited, so the second
            // ConvertConfig below can't share its state.
            ConvertConfig config;
            // Must come before init(): the message is registered in advance, and the test fails if
            // it never arrives.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cannot open config:")));
            config.init();
            QCOMPARE(readFile(),
                     (QJsonObject{{QStringLiteral("Default"), kDefaults}, {QStringLiteral("Custom"), kDefaults}}));
            const auto data = config.getConfig(ConvertConfig::CustomConfig);
            PdfConvertConfig *values = data->GetTypedArguments<PdfConvertConfig>();
            QVERIFY(values);
            QCOMPARE(data->commandCode(), 0ULL);
            QCOMPARE(values->ocr, 2);
            // The string "4" in the file comes back as a list with one element.
            QCOMPARE(values->ocrLanguages, QStringList{QStringLiteral("4")});
            QCOMPARE(values->imageZoom, 100);
            QCOMPARE(values->pdfAFormat, 3);
        }
        // The user's values in "Custom" stay, missing keys stay missing; "Default" is rewritten.
        QJsonObject json = readFile();
        QJsonObject custom = json.value(QStringLiteral("Custom")).toObject();
        custom.insert(QStringLiteral("Ocr"), 0);
        custom.remove(QStringLiteral("pdfAFormat"));
        json.insert(QStringLiteral("Custom"), custom);
        // Leaves one wrong value and drops the other keys, so the later check proves that both are
        // restored.
        json.insert(QStringLiteral("Default"), QJsonObject{{QStringLiteral("Ocr"), 9}});
        QFile file(filePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(json).toJson());
        // Closing flushes the buffered text, which has to be on disk before the second init().
        file.close();

        ConvertConfig config;
        config.init();
        QCOMPARE(readFile().value(QStringLiteral("Default")).toObject(), kDefaults);
        const QSharedPointer<NornaBaseData> customData = config.getConfig(ConvertConfig::CustomConfig);
        const auto custom2 = customData->GetTypedArguments<PdfConvertConfig>();
        QCOMPARE(custom2->ocr, 0);
        // The removed key reads as 0 and not as 3: "Custom" doesn't fall back to "Default".
        QCOMPARE(custom2->pdfAFormat, 0);
        const QSharedPointer<NornaBaseData> defaultData = config.getConfig(ConvertConfig::DefaultConfig);
        const auto defaults = defaultData->GetTypedArguments<PdfConvertConfig>();
        QCOMPARE(defaults->ocr, 2);
        QCOMPARE(defaults->pdfAFormat, 3);
    }

    void saveWritesItsGroupOnly_data()
    {
        // "changed" lists the keys that must differ from kDefaults after the save. An empty object
        // means that the file must stay the same byte for byte.
        QTest::addColumn<int>("type");
        QTest::addColumn<QJsonObject>("changed");
        QTest::newRow("word") << 0
                              << QJsonObject{{QStringLiteral("Ocr"), 1},
                                             {QStringLiteral("OcrLanguages"),
                                              QJsonArray{QStringLiteral("4"), QStringLiteral("5")}}};
        QTest::newRow("excel") << 1
                               << QJsonObject{{QStringLiteral("Ocr"), 1},
                                              {QStringLiteral("OcrLanguages"),
                                               QJsonArray{QStringLiteral("4"), QStringLiteral("5")}},
                                              {QStringLiteral("ExcelConvert"), 2}};
        // imageZoom and imageBorder are not assigned in the test, so this row expects their
        // initial 0 to replace 100 and 1.
        QTest::newRow("image") << 2
                               << QJsonObject{{QStringLiteral("ImageConvert"), 1},
                                              {QStringLiteral("ImageQuality"), 5},
                                              {QStringLiteral("ImageZOOM"), 0},
                                              {QStringLiteral("ImageBorder"), 0}};
        QTest::newRow("pdf/a") << 3 << QJsonObject{{QStringLiteral("pdfAFormat"), 6}};
        QTest::newRow("ocr") << 4 << QJsonObject{{QStringLiteral("Ocr"), 1}};
        QTest::newRow("unknown") << 9 << QJsonObject();
    }

    void saveWritesItsGroupOnly()
    {
        QFETCH(int, type);
        QFETCH(QJsonObject, changed);
        ConvertConfig config;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cannot open config:")));
        config.init();
        const QByteArray before = readAll();
        auto data = NornaBaseData::CreateData(0);
        auto *values = data->CreateArguments<PdfConvertConfig>();
        // Fields of several groups are set together, so a save that wrote too much would show up.
        // Type 4, for example, may change Ocr to 1 but must leave OcrLanguages at "4".
        values->ocr = 1;
        values->ocrLanguages = {QStringLiteral("4"), QStringLiteral("5")};
        values->excelConvert = 2;
        values->imageConvert = 1;
        values->imageQuality = 5;
        values->pdfAFormat = 6;
        config.save(ConvertConfig::SaveType(type), data);
        if (changed.isEmpty()) {
            QCOMPARE(readAll(), before);
            return;
        }
        QJsonObject expected = kDefaults;
        for (auto it = changed.begin(); it != changed.end(); ++it)
            expected.insert(it.key(), it.value());
        QCOMPARE(readFile().value(QStringLiteral("Custom")).toObject(), expected);
        QCOMPARE(readFile().value(QStringLiteral("Default")).toObject(), kDefaults);
    }

    void saveWithoutSettingsWritesNothing()
    {
        ConvertConfig config;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cannot open config:")));
        config.init();
        const QByteArray before = readAll();
        // Each registration covers one message, so both calls to save() need their own: first data
        // without arguments, then a null pointer.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^conversion settings not saved")));
        config.save(ConvertConfig::OcrSave, NornaBaseData::CreateData(0));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^conversion settings not saved")));
        config.save(ConvertConfig::OcrSave, QSharedPointer<NornaBaseData>());
        QCOMPARE(readAll(), before);
    }
};

// Q_OBJECT is used inside a .cpp file, so moc's output has to be included here, after the class.
VYX_TEST_GUILESS_MAIN(tst_ConvertConfig)
#include "tst_convertconfig.moc"
