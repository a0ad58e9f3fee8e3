// The system's two message boxes, shown through the platform. Text is "%s (%s)\n", or "%s\n"
// without a detail.
#pragma once

// When flag is non-zero, shows the box and returns 1; otherwise shows nothing and returns 0.
int ShowError(int flag, const char* text, const char* detail);   // title "Error", stop icon
int ShowNotice(int flag, const char* text, const char* detail);  // title "Information", information icon

// Formats the box text as both boxes do; out gets at most size - 1 characters.
void FormatMessageText(char* out, int size, const char* text, const char* detail);
