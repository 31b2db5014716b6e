#pragma once

// What the caller does once a save has finished: 0 nothing, 1 open the conversion, 2 start the AI assistant,
// 3 upload to the cloud, 4 OCR. Carried through the save unchanged.
enum SaveRspAction {
    SaveActionNone = 0,
    SaveActionConvert = 1,
    SaveActionAi = 2,
    SaveActionUpload = 3,
    SaveActionOcr = 4,
};
