#pragma once

// Ids of the dialog frame's buttons; powers of two, so that callers choose the visible buttons with one mask.
// Extra buttons that a caller names get the ids 0, 1, 2, ... in list order.
namespace DialogDef {

enum EM_DIALOG_BTN {
    DIALOG_BTN_DEFAULT_CLOSE = -1, // a content closed itself; as a mask, every bit set
    DIALOG_BTN_CLOSE = 0x100,
    DIALOG_BTN_OK = 0x200,
    DIALOG_BTN_CANCEL = 0x400,
    DIALOG_BTN_APPLY = 0x800,
    DIALOG_BTN_YES = 0x1000,
    DIALOG_BTN_NO = 0x2000,
    DIALOG_BTN_RENAME = 0x4000,
    DIALOG_BTN_RETRY = 0x8000,
};

// DialogExec's answer when it was given no content.
constexpr int DIALOG_NO_CONTENT = -2;

} // namespace DialogDef
