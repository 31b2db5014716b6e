#pragma once

// What the caller does once a save has finished: 0 nothing, 1 open the conversion, 2 start the AI assistant,
// 3 upload to the cloud, 4 OCR, 5 print. Carried through the save unchanged.
enum SaveRspAction {
    SaveActionNone = 0,
    SaveActionConvert = 1,
    SaveActionAi = 2,
    SaveActionUpload = 3,
    SaveActionOcr = 4,
    SaveActionPrint = 5,
};

// What a save as is for, carried through the save: 0 the auto-save copy (its answer is ignored), 1 a save as after
// which the pages are read again, 3 the user's save as into another file (the pages stay as they are).
enum SaveAsAction {
    SaveAsAutoSave = 0,
    SaveAsReload = 1,
    SaveAsUser = 3,
};
