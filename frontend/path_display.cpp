// Shortening of paths in the middle for the messages that name them.
#include "frontend/path_display.h"

#include "frontend/display_scale.h"

namespace {

const wchar_t kEllipsis = L'\x2026';

// "C:\", "\\server\share\", "\" or nothing: the part that stays in front.
size_t rootLength(const wchar_t* path, size_t length) {
  if (length >= 3 && path[1] == L':' && path[2] == L'\\') return 3;
  if (length >= 2 && path[0] == L'\\' && path[1] == L'\\') {
    size_t i = 2;
    for (int separators = 0; i < length && separators < 2; ++i) {
      if (path[i] == L'\\') ++separators;
    }
    return i;
  }
  return length >= 1 && path[0] == L'\\' ? 1 : 0;
}

// out := path[0, root) + ellipsis + path[tail, length); false when out is too small.
bool compose(const wchar_t* path, size_t root, size_t tail, size_t length, wchar_t* out, size_t outSize) {
  size_t total = root + 1 + (length - tail);
  if (total + 1 > outSize) return false;
  for (size_t i = 0; i < root; ++i) out[i] = path[i];
  out[root] = kEllipsis;
  for (size_t i = tail; i < length; ++i) out[root + 1 + i - tail] = path[i];
  out[total] = L'\0';
  return true;
}

bool fitsAt(const wchar_t* path, size_t root, size_t tail, size_t length, TextFits fits, void* context,
            wchar_t* out, size_t outSize) {
  return compose(path, root, tail, length, out, outSize) && fits(out, context);
}

bool isLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// without a device to measure on: a length that fits any screen
bool fitsCharacters(const wchar_t* text, void*) { return lstrlenW(text) <= 80; }

struct MessageMeasure {
  HDC dc;
  int width;
};

bool fitsMessage(const wchar_t* text, void* context) {
  const MessageMeasure* measure = static_cast<const MessageMeasure*>(context);
  SIZE size = {0, 0};
  if (!GetTextExtentPoint32W(measure->dc, text, lstrlenW(text), &size)) return true;
  return size.cx <= measure->width;
}

}  // namespace

bool shortenPathMiddle(const wchar_t* path, TextFits fits, void* context, wchar_t* out, size_t outSize) {
  if (outSize == 0) return false;
  size_t length = static_cast<size_t>(lstrlenW(path));
  if (length + 1 <= outSize) {
    lstrcpyW(out, path);
    if (fits(out, context)) return true;
  }
  size_t root = rootLength(path, length);
  size_t lastSeparator = length;
  // the longest run of last folders that fits, from a separator on
  for (size_t tail = root + 1; tail < length; ++tail) {
    if (path[tail] != L'\\') continue;
    lastSeparator = tail;
    if (fitsAt(path, root, tail, length, fits, context, out, outSize)) return false;
  }
  // not even the name: its end
  size_t nameStart = lastSeparator < length ? lastSeparator + 1 : root;
  for (size_t tail = nameStart; tail < length; ++tail) {
    if (isLowSurrogate(path[tail])) continue;
    if (fitsAt(path, root, tail, length, fits, context, out, outSize)) return false;
  }
  if (!fitsAt(path, root, length, length, fits, context, out, outSize)) {
    out[0] = kEllipsis;
    out[outSize > 1 ? 1 : 0] = L'\0';
  }
  return false;
}

void shortenPathForMessage(HWND owner, const wchar_t* path, wchar_t* out, size_t outSize) {
  MONITORINFO monitor;
  monitor.cbSize = sizeof monitor;
  int areaWidth = GetSystemMetrics(SM_CXSCREEN);
  if (GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor)) {
    areaWidth = monitor.rcWork.right - monitor.rcWork.left;
  }
  // the message font of the system's DPI, at the DPI of the owner's monitor
  NONCLIENTMETRICSW metrics;
  metrics.cbSize = sizeof metrics;
  HFONT font = nullptr;
  HDC screen = GetDC(nullptr);
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    int systemDpi = GetDeviceCaps(screen, LOGPIXELSY);
    if (systemDpi > 0) metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, windowDpi(owner), systemDpi);
    font = CreateFontIndirectW(&metrics.lfMessageFont);
  }
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = font != nullptr && dc != nullptr ? SelectObject(dc, font) : nullptr;
  MessageMeasure measure{dc, areaWidth / 2};
  if (dc != nullptr) {
    shortenPathMiddle(path, fitsMessage, &measure, out, outSize);
  } else {
    shortenPathMiddle(path, fitsCharacters, nullptr, out, outSize);
  }
  if (old != nullptr) SelectObject(dc, old);
  if (dc != nullptr) DeleteDC(dc);
  if (font != nullptr) DeleteObject(font);
  ReleaseDC(nullptr, screen);
}
