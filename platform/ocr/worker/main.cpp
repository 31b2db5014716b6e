// corvandell-ocr-worker: runs one OCR export handed over by the program on standard input, in a process of its own.
#include <ocr/ocrlibrary.h>

#include <QGuiApplication>

#include <clocale>

int main(int argc, char **argv)
{
    // Editable text is written with Qt's fonts, which need a GUI application; the worker never shows anything.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Its other formats go through the same writers, whose numbers must not take the user's decimal comma.
    std::setlocale(LC_NUMERIC, "C");
    return VYX_RunOcrWorker();
}
