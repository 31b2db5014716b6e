/*
 * Maps the preference records to key paths in one JSON file. The file has two sections with the
 * same layout: Default holds the factory values and is rewritten by each init(), Custom holds the
 * user's values. getPreferences() reads Custom and turns to Default for numbers, codes and flags
 * it cannot use; setPreferences() and setSaveParam() write to Custom and then signal the change.
 * The comment styles are handled through the kStyles table, which ties each style's key to its
 * member in the record.
 */
#include "config/appconfig.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace {

// These strings are the key names in the stored file. Changing one, even in case only, makes the
// values already saved under it unreachable; note that "strikethrough" and "sticker" begin in
// lower case.
const QString kDefault = QStringLiteral("Default");
const QString kCustom = QStringLiteral("Custom");
const QString kSaveParam = QStringLiteral("SaveParam");
const QString kGeneral = QStringLiteral("General");
const QString kView = QStringLiteral("View");
const QString kComment = QStringLiteral("Comment");
const QString kUpdate = QStringLiteral("Update");
const QString kDefaultCheck = QStringLiteral("DefaultCheck");
const QString kColor = QStringLiteral("Color");
const QString kOpacity = QStringLiteral("Opacity");
const QString kSubject = QStringLiteral("Subject");
const QString kThickness = QStringLiteral("Thickness");

const QString kHighlight = QStringLiteral("Highlight");
const QString kUnderLine = QStringLiteral("UnderLine");
const QString kTilde = QStringLiteral("Tilde");
const QString kStrikethrough = QStringLiteral("strikethrough");
const QString kTextBox = QStringLiteral("TextBox");
const QString kSticker = QStringLiteral("sticker");

// The six styles in the record's order, with their member.
struct StyleSlot
{
    // Refers to the constant itself rather than a copy, so a loop can recognise a style by
    // address, as the kSticker tests do.
    const QString &key;
    // Selects the style's parameters inside any CommentParam, as in
    // (comment.*slot.member).opacity.
    PreferencesParam::AnnotStyleParam PreferencesParam::CommentParam::*member;
};
const std::array<StyleSlot, 6> kStyles = {{
    {kHighlight, &PreferencesParam::CommentParam::highlight},
    {kUnderLine, &PreferencesParam::CommentParam::underLine},
    {kTilde, &PreferencesParam::CommentParam::tilde},
    {kStrikethrough, &PreferencesParam::CommentParam::strikethrough},
    {kTextBox, &PreferencesParam::CommentParam::textBox},
    {kSticker, &PreferencesParam::CommentParam::sticker},
}};

// Narrows to single precision before widening again, so a stored 0.8 comes back as about
// 0.800000012. A missing value or a text that is no number gives 0.
double asSingle(const QVariant &value)
{
    return double(value.toFloat());
}

// Accepts the integer types that the setters put into the tree as well as the types JSON numbers
// have after loading. A flag or a number written as text does not count, although QVariant could
// convert it.
bool isNumber(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// A hand-edited or damaged file must not bend a preference out of what the program can use (a negative auto-save
// interval stops auto-saving): a stored value of the wrong type or outside what the preferences dialog offers
// reads as its factory value. A missing value keeps the record's initial one.
int intIn(const QVariant &value, int min, int max, int factory)
{
    if (!value.isValid())
        return 0;
    if (!isNumber(value))
        return factory;
    const double number = value.toDouble();
    // Tested as a double, before the cast, so a number too large for int cannot overflow. With the
    // range 1 to 99 and the factory value 5, 7 stays 7, while 7.5, 0 and 100 all give 5.
    if (number != std::floor(number) || number < min || number > max)
        return factory;
    return int(number);
}

int codeOf(const QVariant &value, std::initializer_list<int> codes, int factory)
{
    // The full int range lets through every whole number, so the list below makes the choice. With
    // the codes 0 to 4 and the factory value 3, a stored 2 stays 2, while 7 and 2.5 both give 3.
    const int code = intIn(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), factory);
    if (!value.isValid() || std::find(codes.begin(), codes.end(), code) != codes.end())
        return code;
    return factory;
}

bool flagOf(const QVariant &value, bool factory)
{
    if (!value.isValid())
        return false;
    // Only a real true or false is taken; a stored 1 or "true" gives the factory value.
    return value.metaType().id() == QMetaType::Bool ? value.toBool() : factory;
}

} // namespace

appConfig::appConfig(QObject *parent) : AbstractConfig(parent)
{
    m_filePath = configDir() + QStringLiteral("AppCfgFile.json");
}

void appConfig::init()
{
    // Opened before anything else, so that filling the sections costs one file write. A first run
    // makes 92 sets, 46 for each section.
    WriteBatch batch(this);
    AbstractConfig::init();
    // Done at each start, so Default holds the factory values whatever the file said;
    // getPreferences() depends on that for its fallback.
    initDefault(kDefault);
    // Custom is filled only when it is missing, empty or not a map. A section with even one entry
    // is left as it is, so a key absent from it stays absent and the getters must cope with that.
    if (GetConfig({kCustom}).toMap().isEmpty())
        initDefault(kCustom);
}

// Overwrites its keys in the given section without looking at what is there, so calling it for
// kCustom resets those preferences. The Update and DefaultCheck groups are not written here;
// getPreferences() handles their absence.
void appConfig::initDefault(const QString &section)
{
    auto set = [this, &section](const QString &group, const QString &key, const QVariant &value) {
        SetConfig({section, group, key}, value);
    };
    auto setStyle = [this, &section](const QString &style, const QString &key, const QVariant &value) {
        SetConfig({section, kComment, style, key}, value);
    };

    set(kSaveParam, QStringLiteral("BottomBarPin"), false);
    set(kSaveParam, QStringLiteral("ViewType"), 0);
    set(kSaveParam, QStringLiteral("FitViewType"), 0);
    set(kSaveParam, QStringLiteral("AiPolicy"), false);
    set(kSaveParam, QStringLiteral("convertOcrTip"), false);
    set(kSaveParam, QStringLiteral("LastSaveDir"), QString(""));
    set(kSaveParam, QStringLiteral("LastOpenDir"), QString(""));
    set(kSaveParam, QStringLiteral("StartUpDt"), QString(""));

    set(kGeneral, QStringLiteral("Recent"), 20);
    set(kGeneral, QStringLiteral("Restore"), true);
    set(kGeneral, QStringLiteral("LastSession"), false);
    set(kGeneral, QStringLiteral("AutoSave"), true);
    set(kGeneral, QStringLiteral("SaveInterval"), 5);
    set(kGeneral, QStringLiteral("AutoUpload"), false);
    set(kGeneral, QStringLiteral("convertOcrTip"), false);
    set(kGeneral, QStringLiteral("SpringBarIsNotRemind"), false);

    set(kView, QStringLiteral("Navigation"), 0);
    set(kView, QStringLiteral("PageLay"), 1);
    set(kView, QStringLiteral("ZoomMod"), 3);
    set(kView, QStringLiteral("AdjScale"), 100);
    set(kView, QStringLiteral("SelMode"), 0);

    set(kComment, QStringLiteral("Author"), QStringLiteral("VYX"));
    set(kComment, QStringLiteral("isDefault"), false);
    set(kComment, QStringLiteral("CommFont"), QStringLiteral("Arial"));
    set(kComment, QStringLiteral("CommFontSz"), 16);

    // Colours enter the tree as QColor and reach the file as text such as "#ffff00".
    // getPreferences() reads them with toString(), which gives the same text before and after a
    // reload.
    const QColor yellow(255, 255, 0);
    const QColor red(255, 0, 0);
    setStyle(kHighlight, kColor, yellow);
    setStyle(kUnderLine, kColor, red);
    setStyle(kTilde, kColor, red);
    setStyle(kStrikethrough, kColor, red);
    setStyle(kTextBox, kColor, red);

    for (const QString &style : {kHighlight, kUnderLine, kTilde, kStrikethrough, kTextBox, kSticker})
        setStyle(style, kOpacity, 1);
    // Highlight and sticker have no thickness key; the reading and the writing of preferences
    // handle these same four styles.
    for (const QString &style : {kUnderLine, kStrikethrough, kTilde, kTextBox})
        setStyle(style, kThickness, 1);

    // These are values, not keys, and differ from the keys in places: the style UnderLine has the
    // subject "Underline".
    setStyle(kHighlight, kSubject, QStringLiteral("Highlight"));
    setStyle(kUnderLine, kSubject, QStringLiteral("Underline"));
    setStyle(kTilde, kSubject, QStringLiteral("Tilde"));
    setStyle(kStrikethrough, kSubject, QStringLiteral("Strikethrough"));
    setStyle(kTextBox, kSubject, QStringLiteral("Textbox"));
    setStyle(kSticker, kSubject, QStringLiteral("Sticker"));
}

PreferencesParam appConfig::getPreferences()
{
    // Reading can write too, when an opacity is repaired below. The batch joins up to six repairs
    // into one file write, and without a repair it writes nothing.
    WriteBatch batch(this);
    PreferencesParam param;
    auto get = [this](const QString &group, const QString &key) { return GetConfig({kCustom, group, key}); };
    auto getStyle = [this](const QString &style, const QString &key) {
        return GetConfig({kCustom, kComment, style, key});
    };
    // A stored value the program cannot use reads as its factory value, kept in the default section.
    auto intIn = [&](const QString &group, const QString &key, int min, int max) {
        // The leading :: reaches the function at the top of the file; the bare name would mean
        // this lambda.
        return ::intIn(get(group, key), min, max, GetConfig({kDefault, group, key}).toInt());
    };
    auto codeOf = [&](const QString &group, const QString &key, std::initializer_list<int> codes) {
        return ::codeOf(get(group, key), codes, GetConfig({kDefault, group, key}).toInt());
    };
    auto flagOf = [&](const QString &group, const QString &key) {
        return ::flagOf(get(group, key), GetConfig({kDefault, group, key}).toBool());
    };

    PreferencesParam::GeneralParam &general = param.general;
    // The limits apply when reading, not when writing: a stored 500 is out of range and reads as
    // the factory value 20.
    general.recent = intIn(kGeneral, QStringLiteral("Recent"), 1, 200);
    general.restore = flagOf(kGeneral, QStringLiteral("Restore"));
    general.lastSession = flagOf(kGeneral, QStringLiteral("LastSession"));
    general.autoSave = flagOf(kGeneral, QStringLiteral("AutoSave"));
    general.saveInterval = intIn(kGeneral, QStringLiteral("SaveInterval"), 1, 99);
    general.autoUpload = flagOf(kGeneral, QStringLiteral("AutoUpload"));
    general.springBarIsNotRemind = flagOf(kGeneral, QStringLiteral("SpringBarIsNotRemind"));

    // The codes must list every value the record may hold, since one left out here would be saved
    // and then read back as the factory value.
    PreferencesParam::ViewParam &view = param.view;
    view.navigation = codeOf(kView, QStringLiteral("Navigation"), {0, 1, 2});
    view.pageLay = codeOf(kView, QStringLiteral("PageLay"), {0, 1, 2, 3});
    view.zoomMod = codeOf(kView, QStringLiteral("ZoomMod"), {0, 1, 2, 3, 4});
    view.adjScale = intIn(kView, QStringLiteral("AdjScale"), 10, 6400);
    view.selMode = codeOf(kView, QStringLiteral("SelMode"), {0, 1});

    PreferencesParam::CommentParam &comment = param.comment;
    // Font, author and isDefault are converted as they stand, with no fallback to Default: a
    // missing text reads as empty and a missing flag as false.
    comment.commFont = get(kComment, QStringLiteral("CommFont")).toString();
    comment.commFontSz = intIn(kComment, QStringLiteral("CommFontSz"), 5, 72);
    comment.author = get(kComment, QStringLiteral("Author")).toString();
    comment.isDefault = get(kComment, QStringLiteral("isDefault")).toBool();

    for (const StyleSlot &slot : kStyles) {
        // The sticker has no colour key, so its colour keeps the record's initial value.
        if (&slot.key == &kSticker)
            continue;
        // A colour text is parsed; a missing or unparsable value gives an invalid colour.
        const QString text = getStyle(slot.key, kColor).toString();
        (comment.*slot.member).color = text.isEmpty() ? QColor() : QColor::fromString(text);
    }
    for (const StyleSlot &slot : kStyles)
        (comment.*slot.member).opacity = asSingle(getStyle(slot.key, kOpacity));
    // A vanishing opacity would make new annotations invisible: it is put back to 1, in the file too.
    for (const StyleSlot &slot : kStyles) {
        double &opacity = (comment.*slot.member).opacity;
        // A missing or non-numeric opacity has become 0 and is repaired as well. So is a stored
        // 0.01, because single precision turns it into about 0.0099999998.
        if (opacity <= 0.01) {
            opacity = 1;
            SetConfig({kCustom, kComment, slot.key, kOpacity}, 1);
        }
    }
    for (const StyleSlot &slot : kStyles)
        (comment.*slot.member).subject = getStyle(slot.key, kSubject).toString();
    comment.underLine.thickness = asSingle(getStyle(kUnderLine, kThickness));
    comment.tilde.thickness = asSingle(getStyle(kTilde, kThickness));
    comment.strikethrough.thickness = asSingle(getStyle(kStrikethrough, kThickness));
    comment.textBox.thickness = asSingle(getStyle(kTextBox, kThickness));

    PreferencesParam::UpdateParam &update = param.update;
    update.checkDay = get(kUpdate, QStringLiteral("CheckDay")).toInt();
    // Covers a missing key too, as initDefault() writes no Update group. The 14 goes into the
    // returned record only; the file gets it when the record is saved.
    if (update.checkDay <= 0)
        update.checkDay = 14;
    // Dates come back from the file as ISO text, which toDateTime() parses; a missing key or a
    // text that is no date gives an invalid QDateTime.
    update.lastTipDate = get(kUpdate, QStringLiteral("LastTipDate")).toDateTime();
    update.checkEnable = get(kDefaultCheck, QStringLiteral("CheckEnable")).toBool();
    update.defaultCheckDay = get(kDefaultCheck, QStringLiteral("CheckDay")).toInt();
    update.lastDate = get(kDefaultCheck, QStringLiteral("LastDate")).toDateTime();
    return param;
}

bool appConfig::setPreferences(const PreferencesParam &param)
{
    {
        // The inner block ends the batch before the result is read. Opening an outermost batch
        // clears the failure flag and its end sets it, so reading the flag any earlier would
        // report success.
        WriteBatch batch(this);
        writePreferences(param);
    }
    const bool written = !batchWriteFailed();
    // Sent even after a failed write, because the tree already holds the new values and a listener
    // that calls getPreferences() gets them.
    Q_EMIT ToUpdatePreferParam();
    return written;
}

// Writes the record as given, without range checks, to the paths that getPreferences() reads; a
// key added to one belongs in the other. Call it inside a WriteBatch: it makes 42 sets, and each
// would otherwise ask for a file write of its own.
void appConfig::writePreferences(const PreferencesParam &param)
{
    auto set = [this](const QString &group, const QString &key, const QVariant &value) {
        SetConfig({kCustom, group, key}, value);
    };
    auto setStyle = [this](const QString &style, const QString &key, const QVariant &value) {
        SetConfig({kCustom, kComment, style, key}, value);
    };

    const PreferencesParam::GeneralParam &general = param.general;
    set(kGeneral, QStringLiteral("Recent"), general.recent);
    set(kGeneral, QStringLiteral("Restore"), general.restore);
    set(kGeneral, QStringLiteral("LastSession"), general.lastSession);
    set(kGeneral, QStringLiteral("AutoSave"), general.autoSave);
    set(kGeneral, QStringLiteral("SaveInterval"), general.saveInterval);
    set(kGeneral, QStringLiteral("AutoUpload"), general.autoUpload);
    set(kGeneral, QStringLiteral("SpringBarIsNotRemind"), general.springBarIsNotRemind);

    const PreferencesParam::ViewParam &view = param.view;
    set(kView, QStringLiteral("Navigation"), view.navigation);
    set(kView, QStringLiteral("PageLay"), view.pageLay);
    set(kView, QStringLiteral("ZoomMod"), view.zoomMod);
    set(kView, QStringLiteral("AdjScale"), view.adjScale);
    set(kView, QStringLiteral("SelMode"), view.selMode);

    const PreferencesParam::CommentParam &comment = param.comment;
    for (const StyleSlot &slot : kStyles) {
        // Skipped as in getPreferences(), so the sticker gets no colour entry.
        if (&slot.key == &kSticker)
            continue;
        setStyle(slot.key, kColor, (comment.*slot.member).color);
    }
    for (const StyleSlot &slot : kStyles)
        setStyle(slot.key, kOpacity, (comment.*slot.member).opacity);
    for (const StyleSlot &slot : kStyles)
        setStyle(slot.key, kSubject, (comment.*slot.member).subject);
    setStyle(kTextBox, kThickness, comment.textBox.thickness);
    setStyle(kUnderLine, kThickness, comment.underLine.thickness);
    setStyle(kTilde, kThickness, comment.tilde.thickness);
    setStyle(kStrikethrough, kThickness, comment.strikethrough.thickness);
    set(kComment, QStringLiteral("Author"), comment.author);
    set(kComment, QStringLiteral("isDefault"), comment.isDefault);
    set(kComment, QStringLiteral("CommFont"), comment.commFont);
    set(kComment, QStringLiteral("CommFontSz"), comment.commFontSz);

    // CheckDay exists in two groups: the one under Update belongs to checkDay, the one under
    // DefaultCheck to defaultCheckDay.
    const PreferencesParam::UpdateParam &update = param.update;
    set(kUpdate, QStringLiteral("CheckDay"), update.checkDay);
    set(kUpdate, QStringLiteral("LastTipDate"), update.lastTipDate);
    set(kDefaultCheck, QStringLiteral("CheckEnable"), update.checkEnable);
    set(kDefaultCheck, QStringLiteral("CheckDay"), update.defaultCheckDay);
    set(kDefaultCheck, QStringLiteral("LastDate"), update.lastDate);
}

// Reads Custom without the range checks and factory values that getPreferences() applies: a
// missing flag gives false, a missing number 0 and a missing text an empty string.
SaveParamStruct appConfig::getSaveParam()
{
    SaveParamStruct param;
    auto get = [this](const QString &key) { return GetConfig({kCustom, kSaveParam, key}); };
    param.bottomBarPin = get(QStringLiteral("BottomBarPin")).toBool();
    param.viewType = get(QStringLiteral("ViewType")).toInt();
    param.fitViewType = get(QStringLiteral("FitViewType")).toInt();
    param.aiPolicy = get(QStringLiteral("AiPolicy")).toBool();
    param.convertOcrTip = get(QStringLiteral("convertOcrTip")).toBool();
    param.lastSaveDir = get(QStringLiteral("LastSaveDir")).toString();
    param.lastOpenDir = get(QStringLiteral("LastOpenDir")).toString();
    param.startUpDt = get(QStringLiteral("StartUpDt")).toDateTime();
    // These two have no factory value: a missing key keeps the record's initial value.
    const QVariant widgetShow = get(QStringLiteral("ResearchWidgetShow"));
    if (widgetShow.isValid())
        param.researchWidgetShow = widgetShow.toBool();
    const QVariant afterMod = get(QStringLiteral("ResearchAfterMod"));
    if (afterMod.isValid())
        param.researchAfterMod = afterMod.toBool();
    return param;
}

// Replaces all ten values, so to change one of them start from the record that getSaveParam()
// returns. A failed write is not reported to the caller.
void appConfig::setSaveParam(const SaveParamStruct &param)
{
    auto set = [this](const QString &key, const QVariant &value) { SetConfig({kCustom, kSaveParam, key}, value); };
    {
        // The block closes the batch before the signal below, so the write has been made or held
        // by the time the listeners run, unless an outer batch is open.
        WriteBatch batch(this);
        set(QStringLiteral("BottomBarPin"), param.bottomBarPin);
        set(QStringLiteral("ViewType"), param.viewType);
        set(QStringLiteral("FitViewType"), param.fitViewType);
        set(QStringLiteral("AiPolicy"), param.aiPolicy);
        set(QStringLiteral("convertOcrTip"), param.convertOcrTip);
        set(QStringLiteral("LastSaveDir"), param.lastSaveDir);
        set(QStringLiteral("LastOpenDir"), param.lastOpenDir);
        set(QStringLiteral("StartUpDt"), param.startUpDt);
        set(QStringLiteral("ResearchWidgetShow"), param.researchWidgetShow);
        set(QStringLiteral("ResearchAfterMod"), param.researchAfterMod);
    }
    Q_EMIT ToUpdateSaveParam();
}
