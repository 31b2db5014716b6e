#include "convert/convertinstance.h"

#include "convert/convertbusinesscontroller.h"

ConvertInstance::ConvertInstance() = default;

ConvertBusinessController *ConvertInstance::GetConvert()
{
    // Never deleted: pool threads of a conversion may still report through it while the process ends.
    std::call_once(m_controllerOnce, [this] { controller.store(new ConvertBusinessController); });
    return controller.load();
}
