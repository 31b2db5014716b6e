#pragma once

#include <QMetaType>
#include <QString>

namespace vyx {
// What to do with a file once it has opened.
enum OpenFileWithOperator {
    OpenNothing = 0,
    OpenEdit = 1,
    OpenAiChat = 2,
    OpenOcr = 3,
};
} // namespace vyx

// A file the tools page asks to open, with the follow-up operation.
struct ToolsViewData
{
    QString filePath;
    vyx::OpenFileWithOperator op = vyx::OpenNothing;
};

Q_DECLARE_METATYPE(ToolsViewData)
