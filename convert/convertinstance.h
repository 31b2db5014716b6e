#pragma once

#include "convert/convertdefines.h"

#include <QObject>

#include <atomic>
#include <mutex>

class ConvertBusinessController;

// The process-wide way into conversion (held by Singleton<ConvertInstance>): the one conversion controller and the
// target of the next single-file conversion.
class ConvertInstance : public QObject
{
    Q_OBJECT
public:
    ConvertInstance();

    // Made on the first call (its library converter comes with the first conversion) and kept until the process
    // ends. Any thread.
    ConvertBusinessController *GetConvert();
    Convert::Type getConvertType() const { return convertType; }

private:
    std::once_flag m_controllerOnce;
    std::atomic<ConvertBusinessController *> controller{nullptr};
    Convert::Type convertType = Convert::None;
};
