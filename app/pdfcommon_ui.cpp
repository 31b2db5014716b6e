/*
 * Gathers the helpers that touch the desktop: file dialogs, the secret store, colour mixing,
 * window raising, text packing and SVG rendering. An open or save dialog asks the registered hook
 * for a folder, passes it through startDir, which falls back until one exists, and hands the
 * chosen folder back to the hook. Secrets go through a store object made afresh for each call,
 * from the replaced factory or else the system's. The hooks, the factory and the start-up time are
 * function-local statics without a lock, so set them before other threads use them.
 */
#include "app/pdfcommon.h"


#include <keychain/secretstore.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QWidget>

#include <array>

namespace {

// Applies to the system store only; a replaced factory is not told of it.
const int kKeychainTimeoutMs = 30000;

// Built on first use, so an object registering its hooks during static initialisation finds it
// ready.
PdfCommon::DialogFolderStore &folderStore()
{
    static PdfCommon::DialogFolderStore store;
    return store;
}

// Empty without a hook, which makes startDir move on to the Desktop.
QString rememberedFolder(bool saving)
{
    return folderStore().folder ? folderStore().folder(saving) : QString();
}

// The store is asked again after the dialog, whose nested loop may have let other code change it meanwhile.
void rememberFolder(bool saving, const QString &folder)
{
    if (folderStore().remember)
        folderStore().remember(saving, folder);
}

QString desktopDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

// A dialog given a folder that does not exist starts in the working folder, which is the program's own: the first
// of these that exists instead.
QString startDir(const QString &remembered)
{
    // With the remembered folder deleted, the Desktop is taken, then Documents. The isDir test
    // also passes over a path that has become a plain file.
    for (const QString &folder : {remembered, desktopDir(),
                                  QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)}) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

// The extension of the filter's first pattern: "pdf" for "PDF Files (*.pdf)"; empty when it names none.
QString suffixOfFilter(const QString &filter)
{
    // Only letters and digits directly after "*." count: "Images (*.png *.jpg)" gives "png", while
    // "All files (*)" gives an empty suffix.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    return pattern.match(filter).captured(1);
}

void rememberOpenDir(const QString &chosenFile)
{
    // false selects the opening folder, kept apart from the saving one.
    rememberFolder(false, QFileInfo(chosenFile).absolutePath());
}

PdfCommon::SecretStoreFactory &secretStoreFactory()
{
    static PdfCommon::SecretStoreFactory factory;
    return factory;
}

std::unique_ptr<vyxkeychain::SecretStore> makeSecretStore(const QString &service)
{
    // A replaced factory may return null, so both callers test the pointer.
    if (secretStoreFactory())
        return secretStoreFactory()(service);
    return vyxkeychain::createSystemSecretStore(service, kKeychainTimeoutMs);
}

// One entry per byte value, made by eight shifts in the bit-reflected form. Entry 128 shifts down
// to 1 in seven steps, and the eighth gives 0xEDB88320 itself.
const std::array<unsigned int, 256> &crcTable()
{
    static const std::array<unsigned int, 256> table = [] {
        std::array<unsigned int, 256> t{};
        for (unsigned int i = 0; i < 256; ++i) {
            unsigned int c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

} // namespace

QStringList PdfCommon::getOpenFileNames(QWidget *parent, const QString &caption, const QString &filter)
{
    const QString dir = startDir(rememberedFolder(false));
    const QStringList files = QFileDialog::getOpenFileNames(parent, caption, dir, filter);
    // A cancelled dialog gives an empty list, on which first() must not be called.
    if (!files.isEmpty())
        rememberOpenDir(files.first());
    return files;
}

QString PdfCommon::getOpenFileName(QWidget *parent, const QString &caption, const QString &filter)
{
    const QString dir = startDir(rememberedFolder(false));
    const QString file = QFileDialog::getOpenFileName(parent, caption, dir, filter);
    if (!file.isEmpty())
        rememberOpenDir(file);
    return file;
}

QString PdfCommon::getSaveFileName(QWidget *parent, const QString &caption, const QString &filter,
                                   const QString &suggestedPath)
{
    QString dir = startDir(rememberedFolder(true));
    if (!suggestedPath.isEmpty()) {
        const QFileInfo suggested(suggestedPath);
        // When the suggested folder is gone, only the file name is kept: "/gone/a.pdf" becomes
        // "a.pdf" in the start folder.
        dir = suggested.absoluteDir().exists() ? suggestedPath : dir + QLatin1Char('/') + suggested.fileName();
    }
    // A dialog object is needed because the static QFileDialog call takes no default suffix.
    QFileDialog dialog(parent, caption, dir, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets the filter's, before the dialog asks whether to replace a file; one
    // typed with another extension stays as it is.
    dialog.setDefaultSuffix(suffixOfFilter(filter));
    const QString file = dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    if (!file.isEmpty())
        rememberFolder(true, QFileInfo(file).absolutePath());
    return file;
}

QString PdfCommon::getExistingDirectory(QWidget *parent, const QString &caption, QFileDialog::Options options)
{
    const QString dir = startDir(rememberedFolder(false));
    QString folder = QFileDialog::getExistingDirectory(parent, caption, dir, options);
    // The empty test keeps a cancelled dialog from coming back as "/", the root folder.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

void PdfCommon::setDialogFolderStore(DialogFolderStore store)
{
    // Hooks that capture an object must be cleared here before that object goes.
    folderStore() = std::move(store);
}

void PdfCommon::setSecretStoreFactory(SecretStoreFactory factory)
{
    secretStoreFactory() = std::move(factory);
}

void PdfCommon::setSystemKey(const QString &account, const QVariant &value, const QString &service)
{
    std::unique_ptr<vyxkeychain::SecretStore> store = makeSecretStore(service);
    if (!store)
        return;
    // A variant that does not convert to text gives an empty string, and so deletes the entry like
    // an empty value.
    const QString text = value.toString();
    // The value goes to the store over its own channel, never on a command line; writing replaces.
    const vyxkeychain::SecretResult result = text.isEmpty() ? store->remove(account) : store->write(account, text);
    // NotFound counts as success, since a value to be removed is then already absent.
    if (result != vyxkeychain::SecretResult::Ok && result != vyxkeychain::SecretResult::NotFound)
        qWarning() << "keychain item cannot be stored for service" << service;
}

QVariant PdfCommon::getSystemKey(const QString &account, const QString &service)
{
    std::unique_ptr<vyxkeychain::SecretStore> store = makeSecretStore(service);
    if (!store)
        return QVariant();
    QString text;
    if (store->read(account, &text) != vyxkeychain::SecretResult::Ok)
        return QVariant();
    // One line end at most is dropped: "key\r\n" gives "key", "key\n\n" gives "key\n", and a lone
    // "\r" stays.
    if (text.endsWith(QLatin1Char('\n'))) {
        text.chop(1);
        if (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
    }
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Lays upper over lower and divides the weighted channels by the joint alpha. Two layers of alpha
// 0.5 give 0.75, in which lower weighs one third and upper two thirds.
QColor PdfCommon::GetNewColor(const QColor &lower, const QColor &upper)
{
    // Single precision on purpose: callers compare against colours made the same way.
    const float a1 = lower.alphaF();
    const float a2 = upper.alphaF();
    const float a = a1 + a2 - a1 * a2;
    if (!(a > 0.0f))
        return QColor();
    const float r = (lower.redF() * a1 * (1 - a2) + upper.redF() * a2) / a;
    const float g = (lower.greenF() * a1 * (1 - a2) + upper.greenF() * a2) / a;
    const float b = (lower.blueF() * a1 * (1 - a2) + upper.blueF() * a2) / a;
    const float values[] = {r * 255, g * 255, b * 255, a * 255};
    // The limit is 256 because rounding may lift a full channel just above 255, which int() cuts
    // back. The test must precede the conversion, which is undefined for values an int cannot
    // hold; NaN fails it too.
    for (float v : values) {
        if (!(v >= 0.0f && v < 256.0f))
            return QColor();
    }
    return QColor(int(values[0]), int(values[1]), int(values[2]), int(values[3]));
}

bool PdfCommon::areColorsSimilar(QColor a, QColor b, int tolerance)
{
    // (10,20,30) and (12,17,30) differ by 2 + 3 + 0 = 5: similar at tolerance 5, not at 4.
    const int diff = qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
    return diff <= tolerance;
}

// One channel of the mix in GetNewColor, computed in double. At least one alpha must be above 0,
// or the divisor is 0. Alphas of 0.5 with values 0 and 1 give 0.5 / 0.75, about 0.67.
float PdfCommon::CalculateRGBAValue(float alpha1, float alpha2, float value1, float value2)
{
    const double a1 = alpha1, a2 = alpha2, v1 = value1, v2 = value2;
    return float((v2 * a2 + (1 - a2) * v1 * a1) / (a1 + a2 - a1 * a2));
}

void PdfCommon::activeWindow(QWidget *window)
{
    if (!window)
        return;
    // A minimised window takes the round trip too: show() alone would leave it minimised.
    if (QGuiApplication::applicationState() == Qt::ApplicationActive && !window->isMinimized()) {
        window->show();
        window->raise();
        window->activateWindow();
        return;
    }
    // The round through the minimised state brings an inactive application's window to the front.
    const Qt::WindowStates state = window->windowState();
    window->showMinimized();
    // Full screen is tested first, as a state can carry both flags and the window would otherwise
    // come back maximised.
    if (state & Qt::WindowFullScreen)
        window->showFullScreen();
    else if (state & Qt::WindowMaximized)
        window->showMaximized();
    else
        window->showNormal();
    window->raise();
    window->activateWindow();
}

// time counts only when set is true; setting without a time makes the stored one invalid again.
QDateTime PdfCommon::lastStartUpDt(bool set, const QDateTime &time)
{
    static QDateTime remembered;
    if (set)
        remembered = time;
    return remembered;
}

QString PdfCommon::ByteToString(const QByteArray &data)
{
    // qCompress puts the uncompressed length before the zlib data, and qUncompress needs it, so a
    // plain zlib reader cannot take the decoded bytes as they are.
    return QString::fromLatin1(qCompress(data, 9).toBase64());
}

QByteArray PdfCommon::StringToByte(const QString &text)
{
    // Aborting rejects the whole text at the first foreign character, even a space or line break,
    // where the default mode would skip it.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text.toUtf8(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return QByteArray();
    return qUncompress(*decoded);
}

unsigned int PdfCommon::Crc_32(QByteArray &data, unsigned int crc)
{
    if (data.isEmpty())
        return crc;
    const std::array<unsigned int, 256> &table = crcTable();
    // Undoes the final inversion of the previous call, so passing the CRC of one block with the
    // next gives the CRC of both joined. "123456789" from 0 gives 0xCBF43926.
    unsigned int c = ~crc;
    for (const char byte : std::as_const(data))
        c = table[(c ^ static_cast<unsigned char>(byte)) & 0xFFu] ^ (c >> 8);
    return ~c;
}

QPixmap PdfCommon::LoadSvg(const QString &file, int width, int height)
{
    QPixmap pixmap(qMax(0, width), qMax(0, height));
    // A zero or negative side ends here, before a painter is opened on a null pixmap.
    if (pixmap.isNull())
        return pixmap;
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(file);
    // An unreadable SVG leaves the pixmap transparent but not null, so isNull() does not reveal
    // the failure.
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        renderer.render(&painter, QRectF(0, 0, width, height));
    }
    return pixmap;
}

QPixmap PdfCommon::LoadSvg(const QString &file, const QSize &size)
{
    // A default QSize is -1 by -1 and therefore gives a null pixmap.
    return LoadSvg(file, size.width(), size.height());
}
