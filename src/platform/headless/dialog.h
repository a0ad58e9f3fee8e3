// Headless back end: message boxes and dialog controls for vev render and the tests.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// Message boxes seen so far (each also went to standard error as one line).
int HeadlessMessageBoxCount();
int HeadlessErrorBoxCount();           // the boxes among them shown as "[Error]"
const char* HeadlessLastMessageBox();  // "[Error] text" or "[Information] text"
void HeadlessResetMessageBoxes();
int HeadlessLastMessageBoxIcon();  // the icon flag the last box was shown with (0: a plain MB_OK box)

// A modal dialog held in memory: its check boxes, whether and how it ended, and how often a
// picture was painted into it. One at a time; opening another resets it.
WindowHandle HeadlessOpenDialog();
// Sends one message to procedure as the dialog manager would; returns the procedure's result.
intptr_t HeadlessSendDialogMessage(WindowProc procedure, uint32_t message, uintptr_t wParam, intptr_t lParam);
// 1 once the procedure called PlatformEndDialog; result then holds its result.
int HeadlessDialogEnded(intptr_t* result);
// Sets a box as a user's click would (the automatic check box's own toggle).
void HeadlessClickDialogBox(int id);
// What the next file picker does: chooses path, or (null) is cancelled. Reset: cancelled.
void HeadlessSetBrowseAnswer(const char* path);
// Built-in picture paints so far, and the window they went to.
int HeadlessPicturePaintCount();
WindowHandle HeadlessLastPictureWindow();
void HeadlessResetDialog();
