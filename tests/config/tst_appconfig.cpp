/*
 * Checks how the application's configuration fills, reads and corrects its JSON file. The file has
 * a "Default" section, set back to the factory values at each start, and a "Custom" section with
 * the user's values. The tests prepare the file by hand or through the setters, start the
 * configuration with init(), and compare the parameter records from the getters with what the file
 * holds. A second object is often started afterwards, so that values must have gone through the
 * file and not just through memory. The configuration folder is removed before each test, so a
 * test that writes no file of its own starts with none.
 */
#include "config/appconfig.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

namespace {

// The name is appended without a separator, so configDir() has to end in one.
QString filePath()
{
    return AbstractConfig::configDir() + QStringLiteral("AppCfgFile.json");
}

QJsonObject readFile()
{
    QFile file(filePath());
    // A missing file and one that does not parse both give an empty object, so a comparison with
    // expected keys fails instead of crashing.
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Replaces the whole file, so keys that are not in object are gone. It must run before the init()
// that is meant to read them.
void writeFile(const QJsonObject &object)
{
    // The folder was removed before the test, and QFile does not create folders.
    QDir().mkpath(AbstractConfig::configDir());
    QFile file(filePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(object).toJson());
}

// The factory section as the file holds it.
QJsonObject factorySection()
{
    // Leaves out "Color" when the colour is invalid and "Thickness" when it is not wanted. Keys a
    // style lacks in the file must be missing here too, since whole objects are compared.
    auto style = [](const QVariant &color, const QString &subject, bool thickness) {
        QJsonObject object{{QStringLiteral("Opacity"), 1}, {QStringLiteral("Subject"), subject}};
        if (color.isValid())
            object.insert(QStringLiteral("Color"), color.toString());
        if (thickness)
            object.insert(QStringLiteral("Thickness"), 1);
        return object;
    };
    // Written out by hand and not taken from the code under test, so a changed factory value shows
    // up as a failure. Key names are case-sensitive and their mixed spelling is part of the file
    // format.
    return QJsonObject{
        {QStringLiteral("SaveParam"), QJsonObject{{QStringLiteral("BottomBarPin"), false},
                                                  {QStringLiteral("ViewType"), 0},
                                                  {QStringLiteral("FitViewType"), 0},
                                                  {QStringLiteral("AiPolicy"), false},
                                                  {QStringLiteral("convertOcrTip"), false},
                                                  {QStringLiteral("LastSaveDir"), QString("")},
                                                  {QStringLiteral("LastOpenDir"), QString("")},
                                                  {QStringLiteral("StartUpDt"), QString("")}}},
        {QStringLiteral("General"), QJsonObject{{QStringLiteral("Recent"), 20},
                                                {QStringLiteral("Restore"), true},
                                                {QStringLiteral("LastSession"), false},
                                                {QStringLiteral("AutoSave"), true},
                                                {QStringLiteral("SaveInterval"), 5},
                                                {QStringLiteral("AutoUpload"), false},
                                                {QStringLiteral("convertOcrTip"), false},
                                                {QStringLiteral("SpringBarIsNotRemind"), false}}},
        {QStringLiteral("View"), QJsonObject{{QStringLiteral("Navigation"), 0},
                                             {QStringLiteral("PageLay"), 1},
                                             {QStringLiteral("ZoomMod"), 3},
                                             {QStringLiteral("AdjScale"), 100},
                                             {QStringLiteral("SelMode"), 0}}},
        {QStringLiteral("Comment"),
         QJsonObject{
             {QStringLiteral("Author"), QStringLiteral("VYX")},
             {QStringLiteral("isDefault"), false},
             {QStringLiteral("CommFont"), QStringLiteral("Arial")},
             {QStringLiteral("CommFontSz"), 16},
             {QStringLiteral("Highlight"), style(QStringLiteral("#ffff00"), QStringLiteral("Highlight"), false)},
             {QStringLiteral("UnderLine"), style(QStringLiteral("#ff0000"), QStringLiteral("Underline"), true)},
             {QStringLiteral("Tilde"), style(QStringLiteral("#ff0000"), QStringLiteral("Tilde"), true)},
             {QStringLiteral("strikethrough"), style(QStringLiteral("#ff0000"), QStringLiteral("Strikethrough"), true)},
             {QStringLiteral("TextBox"), style(QStringLiteral("#ff0000"), QStringLiteral("Textbox"), true)},
             {QStringLiteral("sticker"), style(QVariant(), QStringLiteral("Sticker"), false)}}},
    };
}

// Counts the values below object at any depth. An array counts as one value and an empty object as
// none.
int countLeaves(const QJsonObject &object)
{
    int count = 0;
    for (auto it = object.begin(); it != object.end(); ++it)
        count += it->isObject() ? countLeaves(it->toObject()) : 1;
    return count;
}

} // namespace

// Fixture for the application configuration. Each test makes its own configuration objects and
// they meet only in the file, as two runs of the program would.
class tst_AppConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt's test mode moves the standard folders away from the user's own. It has to be on before
    // the first init(), which deletes the configuration folder with all its content.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Runs before each test and each data row. With the file gone, a start gives the "cannot open
    // config" warning that many tests announce first.
    void init() { QDir(AbstractConfig::configDir()).removeRecursively(); }

    void firstStartWritesTheFactoryValues()
    {
        appConfig config;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cannot open config:")));
        config.init();
        const QJsonObject expected = factorySection();
        // Guards the hand-written table against a lost entry: 8 in SaveParam, 8 in General, 5 in
        // View and 25 in Comment make 46. The 25 are 4 plain values, 3 for Highlight, 4 for each
        // of the four styles with a thickness and 2 for the sticker.
        QCOMPARE(countLeaves(expected), 46);
        // The whole file is compared, so an extra section or key fails the test as well.
        QCOMPARE(readFile(),
                 (QJsonObject{{QStringLiteral("Default"), expected}, {QStringLiteral("Custom"), expected}}));

        const SaveParamStruct save = config.getSaveParam();
        QVERIFY(!save.bottomBarPin);
        QVERIFY(!save.startUpDt.isValid());
        // The factory section has no key for this flag, so true is what the getter gives when
        // nothing is stored.
        QVERIFY(save.researchWidgetShow);
        QVERIFY(!save.researchAfterMod);
        QVERIFY(save.lastOpenDir.isEmpty());
    }

    // Starts once and changes three values, then edits the file between the runs and starts again,
    // to see which section a start may touch.
    void secondStartKeepsTheUsersValues()
    {
        {
            // The inner scope ends the first run before the file is edited, so no live object can
            // write over the edit.
            appConfig config;
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cannot open config:")));
            config.init();
            PreferencesParam prefs = config.getPreferences();
            prefs.general.recent = 7;
            prefs.comment.author = QStringLiteral("Ann");
            prefs.comment.textBox.thickness = 3;
            config.setPreferences(prefs);
        }
        // The user's edit of "Default" does not survive a start; a sparse "Custom" is not refilled.
        QJsonObject json = readFile();
        QJsonObject def = json.value(QStringLiteral("Default")).toObject();
        // Replaces the whole "General" group under "Default" with a single wrong value. The start
        // has to restore the other seven keys as well as this one.
        def.insert(QStringLiteral("General"), QJsonObject{{QStringLiteral("Recent"), 99}});
        json.insert(QStringLiteral("Default"), def);
        QJsonObject custom = json.value(QStringLiteral("Custom")).toObject();
        // Takes out a complete group, to show that a start does not fill gaps in the user's
        // section.
        custom.remove(QStringLiteral("View"));
        json.insert(QStringLiteral("Custom"), custom);
        writeFile(json);

        appConfig config;
        config.init();
        const PreferencesParam prefs = config.getPreferences();
        QCOMPARE(prefs.general.recent, 7);
        QCOMPARE(prefs.comment.author, QStringLiteral("Ann"));
        QCOMPARE(prefs.comment.textBox.thickness, 3.0);
        // A missing key reads as 0 and not as the factory value 1. Only a value that is present
        // but unusable falls back to the factory value.
        QCOMPARE(prefs.view.pageLay, 0);
        const QJsonObject after = readFile();
        // "Default" is complete again, with 20 for "Recent" in place of 99, while "Custom" still
        // lacks its "View" group.
        QCOMPARE(after.value(QStringLiteral("Default")).toObject(), factorySection());
        QVERIFY(!after.value(QStringLiteral("Custom")).toObject().contains(QStringLiteral("View")));
    }

    // Starts with a "Custom" section that holds a single key, so nearly everything the getters
    // return is their answer to a missing value.
    void sparseCustomSection()
    {
        writeFile(QJsonObject{
            {QStringLiteral("Custom"),
             QJsonObject{{QStringLiteral("SaveParam"), QJsonObject{{QStringLiteral("BottomBarPin"), true}}}}}});
        appConfig config;
        config.init();
        // This getter also writes: the corrected opacities go into the file during the call. The
        // file is therefore read only after it.
        const PreferencesParam prefs = config.getPreferences();
        // An absent number gives 0 and an absent flag gives false, though the factory values are
        // 20 and true.
        QCOMPARE(prefs.general.recent, 0);
        QVERIFY(!prefs.general.autoSave);
        QVERIFY(!prefs.comment.highlight.color.isValid());
        QVERIFY(prefs.comment.highlight.subject.isEmpty());
        // An opacity of 0 would make the comment invisible, so a missing one reads as 1.
        QCOMPARE(prefs.comment.sticker.opacity, 1.0);
        // The day count is corrected as well: with no stored value it reads as 14.
        QCOMPARE(prefs.update.checkDay, 14);
        // The corrected opacities are written back.
        const QJsonObject comment =
            readFile().value(QStringLiteral("Custom")).toObject().value(QStringLiteral("Comment")).toObject();
        // All six styles are checked, although none of them was in the file at the start.
        for (const QString &style :
             {QStringLiteral("Highlight"), QStringLiteral("UnderLine"), QStringLiteral("Tilde"),
              QStringLiteral("strikethrough"), QStringLiteral("TextBox"), QStringLiteral("sticker")})
            QCOMPARE(comment.value(style).toObject().value(QStringLiteral("Opacity")).toInt(), 1);
        // The one key that was stored is still read as the user's value.
        QVERIFY(config.getSaveParam().bottomBarPin);
    }

    // Each row gives an opacity and a day count as stored, each followed by what the getter must
    // return.
    void correctionsOnRead_data()
    {
        QTest::addColumn<double>("opacity");
        QTest::addColumn<double>("readOpacity");
        QTest::addColumn<int>("checkDay");
        QTest::addColumn<int>("readCheckDay");
        // 0.01 is still treated as no opacity and reads as 1, while 0.02 in the next row is kept.
        // The limit lies between them.
        QTest::newRow("0.01 and 0") << 0.01 << 1.0 << 0 << 14;
        // The kept opacity passes through a float on its way, and 0.02 has no exact float form.
        // The expected value takes the same detour, because a plain 0.02 would differ by more than
        // QCOMPARE allows.
        QTest::newRow("0.02 and -5") << 0.02 << double(0.02f) << -5 << 14;
        // 0.5 is exact as a float and needs no detour. 9999 days come back unchanged, so a large
        // count is not cut down.
        QTest::newRow("0.5 and 9999") << 0.5 << 0.5 << 9999 << 9999;
    }

    void correctionsOnRead()
    {
        QFETCH(double, opacity);
        QFETCH(double, readOpacity);
        QFETCH(int, checkDay);
        QFETCH(int, readCheckDay);
        appConfig config;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cannot open config:")));
        config.init();
        // Writes straight to the key path, past setPreferences(), so that the value is corrected
        // on reading and not on the way in.
        config.SetConfig(
            {QStringLiteral("Custom"), QStringLiteral("Comment"), QStringLiteral("Tilde"), QStringLiteral("Opacity")},
            opacity);
        // The factory section has no "Update" group, so this call creates it.
        config.SetConfig({QStringLiteral("Custom"), QStringLiteral("Update"), QStringLiteral("CheckDay")}, checkDay);
        const PreferencesParam prefs = config.getPreferences();
        QCOMPARE(prefs.comment.tilde.opacity, readOpacity);
        QCOMPARE(prefs.update.checkDay, readCheckDay);
        // The day count is corrected in the record only.
        QCOMPARE(
            config.GetConfig({QStringLiteral("Custom"), QStringLiteral("Update"), QStringLiteral("CheckDay")}).toInt(),
            checkDay);
    }

    // A stored value of the wrong type or outside what the preferences dialog offers reads as the factory value.
    void badValuesReadAsFactoryValues_data()
    {
        // The "factory" column is an int for all keys, so the flag AutoSave appears in it as 1 for
        // true.
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<int>("factory");
        QTest::newRow("recent as text") << "General" << "Recent" << QJsonValue("abc") << 20;
        QTest::newRow("recent 0") << "General" << "Recent" << QJsonValue(0) << 20;
        QTest::newRow("recent 201") << "General" << "Recent" << QJsonValue(201) << 20;
        // The fraction must not be cut off. That would give 7, a valid count, and hide the bad
        // value.
        QTest::newRow("recent 7.5") << "General" << "Recent" << QJsonValue(7.5) << 20;
        QTest::newRow("interval -5") << "General" << "SaveInterval" << QJsonValue(-5) << 5;
        QTest::newRow("interval 100") << "General" << "SaveInterval" << QJsonValue(100) << 5;
        // A JSON true must not pass as the number 1, which is itself a valid interval.
        QTest::newRow("interval true") << "General" << "SaveInterval" << QJsonValue(true) << 5;
        // The text "false" is not a flag. It must give the factory value true and not be turned
        // into false.
        QTest::newRow("auto-save as text") << "General" << "AutoSave" << QJsonValue("false") << 1;
        QTest::newRow("zoom 999") << "View" << "ZoomMod" << QJsonValue(999) << 3;
        QTest::newRow("navigation 77") << "View" << "Navigation" << QJsonValue(77) << 0;
        QTest::newRow("page layout -1") << "View" << "PageLay" << QJsonValue(-1) << 1;
        QTest::newRow("selection as list") << "View" << "SelMode" << QJsonValue(QJsonArray{1}) << 0;
        QTest::newRow("scale as text") << "View" << "AdjScale" << QJsonValue("x") << 100;
        QTest::newRow("font size 4") << "Comment" << "CommFontSz" << QJsonValue(4) << 16;
    }

    // Reads the same key twice, first with a good value and then with the bad one. The first pass
    // proves that the key is read at all, so the factory value in the second can only come from
    // the fallback.
    void badValuesReadAsFactoryValues()
    {
        QFETCH(QString, group);
        QFETCH(QString, key);
        QFETCH(QJsonValue, stored);
        QFETCH(int, factory);
        // Starts from a full section, so that only the key under test differs from the factory
        // values.
        QJsonObject custom = factorySection();
        QJsonObject values = custom.value(group).toObject();
        // Away from the factory value where the key allows it, so that a stored value that is kept shows.
        static const QMap<QString, int> good = {{"Recent", 7},  {"SaveInterval", 1}, {"AutoSave", 0},
                                                {"ZoomMod", 4}, {"Navigation", 2},   {"PageLay", 3},
                                                {"SelMode", 1}, {"AdjScale", 200},   {"CommFontSz", 9}};
        // The table holds ints, so its 0 for AutoSave stands for false. The file needs a real JSON
        // flag, which is inserted here.
        if (key == QLatin1String("AutoSave"))
            values.insert(key, false);
        else
            values.insert(key, good.value(key));
        custom.insert(group, values);
        writeFile(QJsonObject{{QStringLiteral("Custom"), custom}});
        // Makes a new object for each call, because the file is read in init() and an older object
        // would still have the earlier values.
        auto readValue = [&key] {
            appConfig config;
            config.init();
            const PreferencesParam prefs = config.getPreferences();
            // Brings the nine fields to int under their file keys, so one comparison serves all
            // rows. A key missing here would read as 0.
            const QMap<QString, int> read = {{"Recent", prefs.general.recent},
                                             {"SaveInterval", prefs.general.saveInterval},
                                             {"AutoSave", int(prefs.general.autoSave)},
                                             {"ZoomMod", prefs.view.zoomMod},
                                             {"Navigation", prefs.view.navigation},
                                             {"PageLay", prefs.view.pageLay},
                                             {"SelMode", prefs.view.selMode},
                                             {"AdjScale", prefs.view.adjScale},
                                             {"CommFontSz", prefs.comment.commFontSz}};
            return read.value(key);
        };
        QCOMPARE(readValue(), good.value(key));

        // Overwrites only the key under test; the rest of the file is the same as in the first
        // pass.
        values.insert(key, stored);
        custom.insert(group, values);
        writeFile(QJsonObject{{QStringLiteral("Custom"), custom}});
        QCOMPARE(readValue(), factory);
    }

    // Checks that the preferences survive a restart and that listeners are told once, after the
    // file is complete.
    void setPreferencesRoundTripAndNotice()
    {
        appConfig config;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cannot open config:")));
        config.init();
        PreferencesParam prefs = config.getPreferences();
        // Colours are stored as hex text with the alpha first: 128, 16, 32 and 48 are 80, 10, 20
        // and 30, so the file must say "#80102030". The opaque colour on the next line gets no
        // alpha part.
        prefs.comment.highlight.color = QColor(16, 32, 48, 128);
        prefs.comment.underLine.color = QColor(1, 2, 3);
        prefs.update.lastTipDate = QDateTime();
        prefs.update.checkEnable = true;
        prefs.update.lastDate = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 600));
        bool lastKeyWritten = false;
        // The connection is direct, so the lambda runs inside setPreferences() at the moment of
        // the signal. It reads the file there, and finding "LastDate" shows that a listener may
        // already rely on the saved values.
        connect(&config, &appConfig::ToUpdatePreferParam, this, [&lastKeyWritten] {
            const QJsonObject check =
                readFile().value(QStringLiteral("Custom")).toObject().value(QStringLiteral("DefaultCheck")).toObject();
            lastKeyWritten = check.contains(QStringLiteral("LastDate"));
        });
        QSignalSpy spy(&config, &appConfig::ToUpdatePreferParam);
        config.setPreferences(prefs);
        // Many keys are written, but only one signal may come, or listeners would react to
        // half-applied preferences.
        QCOMPARE(spy.count(), 1);
        QVERIFY(lastKeyWritten);

        const QJsonObject comment =
            readFile().value(QStringLiteral("Custom")).toObject().value(QStringLiteral("Comment")).toObject();
        QCOMPARE(comment.value(QStringLiteral("Highlight")).toObject().value(QStringLiteral("Color")).toString(),
                 QStringLiteral("#80102030"));
        QCOMPARE(comment.value(QStringLiteral("UnderLine")).toObject().value(QStringLiteral("Color")).toString(),
                 QStringLiteral("#010203"));
        // The sticker has no colour or thickness in the file. Saving must not add these keys just
        // because the record is written back.
        QVERIFY(!comment.value(QStringLiteral("sticker")).toObject().contains(QStringLiteral("Color")));
        QVERIFY(!comment.value(QStringLiteral("sticker")).toObject().contains(QStringLiteral("Thickness")));

        appConfig reloaded;
        reloaded.init();
        const PreferencesParam back = reloaded.getPreferences();
        // The alpha of 128 must survive the way through the text form.
        QCOMPARE(back.comment.highlight.color, QColor(16, 32, 48, 128));
        QCOMPARE(back.comment.underLine.color, QColor(1, 2, 3));
        // A date that was never set has to come back as invalid and not as some default moment.
        QVERIFY(!back.update.lastTipDate.isValid());
        QVERIFY(back.update.checkEnable);
        QCOMPARE(back.update.lastDate, prefs.update.lastDate);
        // A value the test left alone still has its factory setting after the save and the reload.
        QCOMPARE(back.general.recent, 20);
    }

    // The same round trip for the smaller record, which has its own signal.
    void saveParamRoundTrip()
    {
        appConfig config;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cannot open config:")));
        config.init();
        SaveParamStruct param = config.getSaveParam();
        param.bottomBarPin = true;
        param.aiPolicy = true;
        param.lastOpenDir = QStringLiteral("/home/u/docs");
        param.startUpDt = QDateTime(QDate(2024, 7, 1), QTime(8, 9, 10, 123));
        // The getter gives true when nothing is stored, so only false can prove that the flag
        // really reaches the file.
        param.researchWidgetShow = false;
        QSignalSpy spy(&config, &appConfig::ToUpdateSaveParam);
        config.setSaveParam(param);
        QCOMPARE(spy.count(), 1);
        const QJsonObject group =
            readFile().value(QStringLiteral("Custom")).toObject().value(QStringLiteral("SaveParam")).toObject();
        // The date is stored as ISO text with its milliseconds; without them the comparison after
        // the reload would fail.
        QCOMPARE(group.value(QStringLiteral("StartUpDt")).toString(), QStringLiteral("2024-07-01T08:09:10.123"));
        // The factory group has 8 keys, so the setter adds two that a first start does not write.
        QCOMPARE(group.size(), 10);

        // A second object reads the file afresh, so the checks below cannot be met from the first
        // one's memory.
        appConfig reloaded;
        reloaded.init();
        const SaveParamStruct back = reloaded.getSaveParam();
        QVERIFY(back.bottomBarPin);
        QVERIFY(back.aiPolicy);
        QCOMPARE(back.lastOpenDir, param.lastOpenDir);
        QCOMPARE(back.startUpDt, param.startUpDt);
        QVERIFY(!back.researchWidgetShow);
        QVERIFY(!back.researchAfterMod);
        // The General group's tip flag is a different key.
        QVERIFY(
            !reloaded.GetConfig({QStringLiteral("Custom"), QStringLiteral("General"), QStringLiteral("convertOcrTip")})
                 .toBool());

        // Clearing the date must replace the valid one stored before. If the setter skipped
        // invalid dates, the old one would come back.
        param.startUpDt = QDateTime();
        reloaded.setSaveParam(param);
        QVERIFY(!reloaded.getSaveParam().startUpDt.isValid());
    }

    // A start on a damaged file must give a working configuration and still keep the user's text.
    void brokenFileIsKeptAsideAndReplacedByFactoryValues()
    {
        QDir().mkpath(AbstractConfig::configDir());
        QFile file(filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{ \"Custom\": { broken");
        // Closing flushes the text to disk. Otherwise init() could find an empty file, since the
        // QFile object lives on to the end of the test.
        file.close();
        appConfig config;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^config does not parse; kept aside")));
        config.init();
        // Nothing is taken from the broken text, although it names the "Custom" section. The whole
        // section comes from the factory values.
        QCOMPARE(readFile().value(QStringLiteral("Custom")).toObject(), factorySection());
        QVERIFY(QFile::exists(filePath() + QStringLiteral(".bad")));
    }
};

VYX_TEST_MAIN(tst_AppConfig)
#include "tst_appconfig.moc"
