/*
 * Reads numbers typed in the user's locale and feeds them to spin boxes. Text passes through
 * latinDigits, then cForm, which rewrites signs and decimal marks so that the C locale can parse
 * the result. TypedNumberValidator judges keystrokes with the same cForm that readTypedNumber uses
 * for values, so both agree on what a mark means. TypedDoubleSpinBox strips its prefix and suffix
 * before using either, and DoubleValiEdit copies its own readable text into an inner spin box.
 */
#include "widgets/doublevaliedit.h"

#include <QHBoxLayout>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace {

// The typed text with the locale's signs and decimal separator in C form; empty when it holds anything else,
// or more than one decimal point. A dot or a comma is a decimal point too, whichever the locale writes: users type
// the one they know, and a keystroke the box refuses would silently turn "1,5" into 15. Such a mark followed by
// exactly three digits may group thousands instead: *grouped says so, and the number is not read.
QString cForm(const QString &input, const QLocale &locale, bool *grouped = nullptr)
{
    const QString text = latinDigits(input, locale);
    const QString decimal = locale.decimalPoint();
    const QString minus = locale.negativeSign();
    const QString plus = locale.positiveSign();
    QString out;
    int points = 0;
    // Position of a dot or comma that is not the locale's own decimal point; -1 when there is
    // none.
    qsizetype foreignPoint = -1; // in out
    for (qsizetype i = 0; i < text.size();) {
        // The locale's own marks are tried first, so they never count as foreign. Where the comma
        // is the decimal point, "1,500" is plainly 1.5, while "1.500" reaches the last branch and
        // is reported as grouped.
        const QStringView rest = QStringView(text).mid(i);
        if (!decimal.isEmpty() && rest.startsWith(decimal)) {
            out += QLatin1Char('.');
            ++points;
            i += decimal.size();
        } else if (!minus.isEmpty() && rest.startsWith(minus)) {
            out += QLatin1Char('-');
            i += minus.size();
        } else if (!plus.isEmpty() && rest.startsWith(plus)) {
            out += QLatin1Char('+');
            i += plus.size();
        } else {
            const QChar c = text.at(i);
            if (c == QLatin1Char('.') || c == QLatin1Char(',')) {
                ++points;
                foreignPoint = out.size();
                out += QLatin1Char('.');
                ++i;
                continue;
            }
            if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && c != QLatin1Char('-') &&
                c != QLatin1Char('+') && c != QLatin1Char('e') && c != QLatin1Char('E'))
                return {};
            out += c;
            ++i;
        }
    }
    // "1,234.5" holds two points and is refused. This return, like the one above, leaves *grouped
    // untouched, so callers set it to false beforehand.
    if (points > 1)
        return {};
    // With a decimal dot, "1,500" becomes "1.500" with foreignPoint 1; the "500" after it has
    // three digits, so *grouped is true. "1,5" leaves one digit and reads as 1.5.
    if (grouped) {
        const QStringView after = QStringView(out).mid(foreignPoint + 1);
        *grouped = foreignPoint >= 0 && after.size() == 3 &&
                   std::all_of(after.begin(), after.end(), [](QChar c) { return c.isDigit(); });
    }
    return out;
}

} // namespace

QString latinDigits(const QString &text, const QLocale &locale)
{
    // Works on whole code points, because some scripts keep their digits outside the 16-bit range,
    // where one digit takes two QChars.
    const QList<uint> zero = locale.zeroDigit().toUcs4();
    if (zero.size() != 1 || zero.first() == '0')
        return text;
    QList<uint> chars = text.toUcs4();
    bool changed = false;
    for (uint &c : chars) {
        // Relies on the ten digits being consecutive from zero: with a zero at U+0660, U+0663 is 3
        // above it and becomes '3'.
        if (c >= zero.first() && c <= zero.first() + 9) {
            c = '0' + (c - zero.first());
            changed = true;
        }
    }
    return changed ? QString::fromUcs4(reinterpret_cast<const char32_t *>(chars.constData()), chars.size()) : text;
}

int readTypedInteger(const QString &text, bool *ok, const QLocale &locale)
{
    bool read = false;
    // toInt also fails on empty text, group separators and values beyond the int range; each of
    // these gives 0 with *ok false.
    const int value = latinDigits(text, locale).trimmed().toInt(&read, 10);
    if (ok)
        *ok = read;
    return read ? value : 0;
}

double readTypedNumber(const QString &text, bool *ok, const QLocale &locale)
{
    bool grouped = false;
    const QString number = cForm(text.trimmed(), locale, &grouped);
    bool read = false;
    // An exponent is accepted here, so "1e3" reads as 1000, although the validator refuses the
    // letter in a box.
    const double value = number.isEmpty() ? 0.0 : QLocale::c().toDouble(number, &read);
    read = read && !grouped && std::isfinite(value);
    if (ok)
        *ok = read;
    return read ? value : 0.0;
}

TypedNumberValidator::TypedNumberValidator(double bottom, double top, int decimals, QObject *parent)
    : QValidator(parent), m_bottom(bottom), m_top(top), m_decimals(decimals)
{
}

QValidator::State TypedNumberValidator::validate(QString &input, int &) const
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return Intermediate;
    bool grouped = false;
    const QString number = cForm(text, locale(), &grouped);
    if (number.isEmpty() || number.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        return Invalid;
    // Kept as typed, but not a value: Return puts the value before it back.
    if (grouped)
        return Intermediate;
    // A lone sign or point is the start of a number, so it must stay typeable although it has no
    // value yet.
    if (number == QLatin1String("-") || number == QLatin1String("+") || number == QLatin1String("."))
        return Intermediate;
    // For "1.25" the point is at 1 and the size is 4, so 4 - 1 - 1 = 2 decimals. The grouped check
    // comes earlier, so "1.500" stays typeable even with two decimals allowed.
    const qsizetype point = number.indexOf(QLatin1Char('.'));
    if (point >= 0 && number.size() - point - 1 > m_decimals)
        return Invalid;
    bool ok = false;
    const double value = QLocale::c().toDouble(number, &ok);
    if (!ok)
        return Invalid;
    // Further digits cannot bring a positive value back under a top of 0 or more, so 7000 against
    // 6400 is refused at once. Under a negative top such as -5, "-1" may still grow into "-10" and
    // stays Intermediate.
    if (value > m_top && m_top >= 0)
        return Invalid;
    return value < m_bottom || value > m_top ? Intermediate : Acceptable;
}

TypedDoubleSpinBox::TypedDoubleSpinBox(QWidget *parent) : QDoubleSpinBox(parent) {}

QString TypedDoubleSpinBox::stripped(const QString &text) const
{
    // Affixes come off before trimming, so "150%" gives "150"; text without them passes unchanged.
    QString number = text;
    if (!prefix().isEmpty() && number.startsWith(prefix()))
        number.remove(0, prefix().size());
    if (!suffix().isEmpty() && number.endsWith(suffix()))
        number.chop(suffix().size());
    return number.trimmed();
}

QValidator::State TypedDoubleSpinBox::validate(QString &input, int &pos) const
{
    // The validator sees a stripped copy, so the text in the box keeps its prefix and suffix.
    QString number = stripped(input);
    TypedNumberValidator validator(minimum(), maximum(), decimals());
    validator.setLocale(locale());
    return validator.validate(number, pos);
}

double TypedDoubleSpinBox::valueFromText(const QString &text) const
{
    bool ok = false;
    const double v = readTypedNumber(stripped(text), &ok, locale());
    // Unreadable or grouped text yields the current value, so such an entry changes nothing.
    return ok ? v : value();
}

void TypedDoubleSpinBox::fixup(QString &) const
{
    // Left as typed: the base class drops group separators, which turns "1.5" into 15 where the dot groups. An
    // entry that stays unreadable gives way to the value before it.
}

DoubleSpinBox::DoubleSpinBox(QWidget *parent) : TypedDoubleSpinBox(parent) {}

QString DoubleSpinBox::textFromValue(double value) const
{
    // Up to 16 significant digits without padding: 100 shows as "100" and 12.5 as "12.5", not
    // "100.00" and "12.50".
    return QString::number(value, 'g', 16);
}

DoubleValiEdit::DoubleValiEdit(QWidget *parent) : QLineEdit(parent)
{
    m_spinBox = new DoubleSpinBox(this);
    m_spinBox->setStyleSheet(QStringLiteral("QDoubleSpinBox {border: 0px solid transparent;}"));
    m_spinBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_spinBox->setRange(1, 6400);
    m_spinBox->setDecimals(2);
    m_spinBox->setSuffix(QStringLiteral("%"));
    m_spinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_spinBox);
    connect(this, &QLineEdit::textChanged, this, &DoubleValiEdit::onTextChanged);
}

void DoubleValiEdit::onTextChanged(const QString &text)
{
    QString number = text;
    const QString suffix = m_spinBox->suffix();
    if (!suffix.isEmpty() && number.endsWith(suffix))
        number.remove(suffix);
    bool ok = false;
    const double value = readTypedNumber(number, &ok);
    // Half-typed or unreadable text leaves the spin box at its last value.
    if (!ok)
        return;
    if (!qFuzzyCompare(value, m_spinBox->value())) {
        // Listeners of the spin box get no valueChanged for this copy. setValue still clamps to 1
        // to 6400 and rounds to two decimals, so "7000" gives 6400.
        const QSignalBlocker blocker(m_spinBox);
        m_spinBox->setValue(value);
    }
}
