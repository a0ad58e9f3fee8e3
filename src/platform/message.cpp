/*
 * Turns a text and an optional detail into one line and, when the caller's flag is set, shows it
 * in a modal platform box.
 */
#include "platform/message.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/platform.h"

void FormatMessageText(char* out, int size, const char* text, const char* detail) {
  if (!out || size <= 0) return;
  if (!text) text = "";
  // Only a null detail drops the brackets; an empty one gives "text ()".
  if (detail)
    std::snprintf(out, static_cast<size_t>(size), "%s (%s)\n", text, detail);
  else
    std::snprintf(out, static_cast<size_t>(size), "%s\n", text);
}

static int ShowBox(int flag, const char* text, const char* detail, const char* title, int icon) {
  if (!flag) return 0;
  // Sized to the text: a detail naming a long path is shown whole.
  const size_t size = std::strlen(text ? text : "") + std::strlen(detail ? detail : "") + 8;
  // The 8 extra bytes cover the space, brackets, newline and terminator (5): "abc" with "de" gets
  // 13 and needs 10.
  std::vector<char> buffer(size);
  FormatMessageText(buffer.data(), static_cast<int>(size), text, detail);
  PlatformMessageBox(nullptr, buffer.data(), title, icon);
  return 1;
}

int ShowError(int flag, const char* text, const char* detail) {
  return ShowBox(flag, text, detail, "Error", BoxIconStop);
}

int ShowNotice(int flag, const char* text, const char* detail) {
  return ShowBox(flag, text, detail, "Information", BoxIconInformation);
}
