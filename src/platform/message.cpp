#include "platform/message.h"

#include <cstdio>

#include "platform/platform.h"

void FormatMessageText(char* out, int size, const char* text, const char* detail) {
  if (!out || size <= 0) return;
  if (!text) text = "";
  if (detail)
    std::snprintf(out, static_cast<size_t>(size), "%s (%s)\n", text, detail);
  else
    std::snprintf(out, static_cast<size_t>(size), "%s\n", text);
}

static int ShowBox(int flag, const char* text, const char* detail, const char* title, int icon) {
  if (!flag) return 0;
  char buffer[2048];
  FormatMessageText(buffer, sizeof buffer, text, detail);
  PlatformMessageBox(nullptr, buffer, title, icon);
  return 1;
}

int ShowError(int flag, const char* text, const char* detail) {
  return ShowBox(flag, text, detail, "Error", BoxIconStop);
}

int ShowNotice(int flag, const char* text, const char* detail) {
  return ShowBox(flag, text, detail, "Information", BoxIconInformation);
}
