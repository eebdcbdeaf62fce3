// Drives the windows of other programs in the same Windows session, for the
// end-to-end tests. Reads one command per line on standard input and answers
// each with one line of JSON on standard output:
//
//   ready                    whether this session can show windows yet
//   top                      visible top-level windows
//   window HWND              one window: title, rectangles, client origin on screen, styles, state
//   children HWND            its child windows, rectangles in its client coordinates
//   click HWND ID            posts a click to the button ID of dialog HWND
//   post HWND MSG WPARAM LPARAM
//   send HWND MSG WPARAM LPARAM   (bounded wait; answers the result)
//   key HWND VK              posts a key press and release
//   combo HWND [FIRST COUNT] a combo box's item count, selection and items (or COUNT from FIRST)
//   menu HMENU               the items of a menu
//   resources FILE           a program's version strings, manifest, bitmaps and icons
//   quit
//
// Numbers may be decimal or 0x-hexadecimal. Posting, not sending, is used for
// anything that may open a modal box, so the driver never waits on it.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cstdlib>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "json_writer.h"

namespace uidriver {
namespace {

constexpr UINT kSendTimeoutMs = 3000;

std::wstring ClassName(HWND hwnd) {
  wchar_t name[256] = L"";
  const int length = ::GetClassNameW(hwnd, name, 256);
  return std::wstring(name, length > 0 ? static_cast<size_t>(length) : 0);
}

// WM_GETTEXT works across processes, unlike GetWindowText for other programs' controls.
std::wstring WindowText(HWND hwnd) {
  DWORD_PTR length = 0;
  if (!::SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &length)) return L"";
  std::vector<wchar_t> text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!::SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                             kSendTimeoutMs, &copied)) {
    return L"";
  }
  return std::wstring(text.data(), copied);
}

RECT RectIn(HWND hwnd, HWND parent) {
  RECT rect{};
  ::GetWindowRect(hwnd, &rect);
  if (parent != nullptr) ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

JsonObject Describe(HWND hwnd, HWND relativeTo) {
  DWORD processId = 0;
  ::GetWindowThreadProcessId(hwnd, &processId);
  RECT client{};
  ::GetClientRect(hwnd, &client);
  POINT clientOrigin{0, 0};
  ::ClientToScreen(hwnd, &clientOrigin);
  JsonObject window;
  window.Add("hwnd", reinterpret_cast<INT_PTR>(hwnd))
      .Add("class", ClassName(hwnd))
      .Add("text", WindowText(hwnd))
      .Add("id", ::GetDlgCtrlID(hwnd))
      .AddRect("rect", RectIn(hwnd, relativeTo))
      .AddRect("client", client)
      .Add("clientX", clientOrigin.x)
      .Add("clientY", clientOrigin.y)
      .Add("style", static_cast<long long>(static_cast<DWORD>(::GetWindowLongW(hwnd, GWL_STYLE))))
      .Add("exstyle", static_cast<long long>(static_cast<DWORD>(::GetWindowLongW(hwnd, GWL_EXSTYLE))))
      .AddBool("enabled", ::IsWindowEnabled(hwnd) != FALSE)
      .AddBool("visible", ::IsWindowVisible(hwnd) != FALSE)
      .AddBool("iconic", ::IsIconic(hwnd) != FALSE)
      .Add("owner", reinterpret_cast<INT_PTR>(::GetWindow(hwnd, GW_OWNER)))
      .Add("pid", processId);
  return window;
}

std::string Array(const std::vector<JsonObject>& items) {
  std::string json = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) json += ',';
    json += items[i].Text();
  }
  return json + "]";
}

BOOL CALLBACK CollectTopLevel(HWND hwnd, LPARAM list) {
  if (::IsWindowVisible(hwnd)) reinterpret_cast<std::vector<JsonObject>*>(list)->push_back(Describe(hwnd, nullptr));
  return TRUE;
}

struct ChildSearch {
  HWND parent;
  std::vector<JsonObject> children;
};

BOOL CALLBACK CollectChild(HWND hwnd, LPARAM search) {
  auto* s = reinterpret_cast<ChildSearch*>(search);
  // Direct children only: the dialogs' controls, in z order.
  if (::GetParent(hwnd) == s->parent) s->children.push_back(Describe(hwnd, s->parent));
  return TRUE;
}

std::string Failure(const std::string& why) { return "{\"ok\":false,\"error\":" + JsonString(Wide(why)) + "}"; }

template <class T>
T Handle(unsigned long long value) {
  return reinterpret_cast<T>(static_cast<UINT_PTR>(value));
}

std::string MenuItems(HMENU menu) {
  const int count = ::GetMenuItemCount(menu);
  if (count < 0) return Failure("not a menu this process can read");
  std::vector<JsonObject> items;
  for (int i = 0; i < count; ++i) {
    wchar_t text[256] = L"";
    const int length = ::GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
    const UINT state = ::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    JsonObject item;
    item.Add("id", static_cast<long long>(::GetMenuItemID(menu, i)))
        .Add("text", std::wstring(text, length > 0 ? static_cast<size_t>(length) : 0))
        .AddBool("separator", (state & MF_SEPARATOR) != 0);
    items.push_back(item);
  }
  return "{\"ok\":true,\"items\":" + Array(items) + "}";
}

LRESULT SendBounded(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT failure) {
  DWORD_PTR result = 0;
  if (!::SendMessageTimeoutW(hwnd, message, wParam, lParam, SMTO_ABORTIFHUNG, kSendTimeoutMs, &result)) return failure;
  return static_cast<LRESULT>(result);
}

// The items from `first` up to `limit` of them (all by default): reading each one costs two
// round trips to the other process, too many for lists of thousands.
std::string ComboItems(HWND combo, LRESULT first = 0, LRESULT limit = -1) {
  const LRESULT count = SendBounded(combo, CB_GETCOUNT, 0, 0, CB_ERR);
  if (count == CB_ERR) return Failure("not a combo box");
  const LRESULT end = limit < 0 ? count : std::min(count, first + limit);
  std::string items = "[";
  for (LRESULT i = first; i < end; ++i) {
    const LRESULT length = SendBounded(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0, CB_ERR);
    std::vector<wchar_t> text(length == CB_ERR ? 1 : static_cast<size_t>(length) + 1, L'\0');
    const LRESULT copied = length == CB_ERR ? CB_ERR
                                            : SendBounded(combo, CB_GETLBTEXT, static_cast<WPARAM>(i),
                                                          reinterpret_cast<LPARAM>(text.data()), CB_ERR);
    if (i > first) items += ',';
    items += JsonString(std::wstring(text.data(), copied == CB_ERR ? 0 : static_cast<size_t>(copied)));
  }
  items += ']';
  JsonObject answer;
  answer.AddBool("ok", true)
      .Add("count", count)
      .Add("selection", SendBounded(combo, CB_GETCURSEL, 0, 0, CB_ERR))
      .AddRaw("items", items);
  return answer.Text();
}

std::wstring VersionString(const std::vector<BYTE>& info, const std::wstring& block, const wchar_t* name) {
  void* value = nullptr;
  UINT length = 0;
  const std::wstring path = L"\\StringFileInfo\\" + block + L"\\" + name;
  if (!::VerQueryValueW(info.data(), path.c_str(), &value, &length) || length == 0) return L"";
  return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

std::string VersionInfo(const std::wstring& file) {
  const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), nullptr);
  if (size == 0) return "null";
  std::vector<BYTE> info(size);
  if (!::GetFileVersionInfoW(file.c_str(), 0, size, info.data())) return "null";
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedLength = 0;
  ::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedLength);
  DWORD* translation = nullptr;
  UINT translationLength = 0;
  ::VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                   &translationLength);
  const DWORD language = translationLength >= 4 ? LOWORD(*translation) : 0;
  const DWORD codePage = translationLength >= 4 ? HIWORD(*translation) : 0;
  wchar_t block[16];
  std::swprintf(block, 16, L"%04x%04x", static_cast<unsigned>(language), static_cast<unsigned>(codePage));
  JsonObject version;
  version.Add("language", language)
      .Add("codePage", codePage)
      .Add("fileVersionMS", fixed != nullptr ? fixed->dwFileVersionMS : 0)
      .Add("fileVersionLS", fixed != nullptr ? fixed->dwFileVersionLS : 0)
      .Add("productVersionMS", fixed != nullptr ? fixed->dwProductVersionMS : 0)
      .Add("productVersionLS", fixed != nullptr ? fixed->dwProductVersionLS : 0);
  for (const wchar_t* name : {L"FileVersion", L"ProductVersion", L"InternalName", L"OriginalFilename",
                              L"ProductName", L"FileDescription"}) {
    version.Add(Utf8(name).c_str(), VersionString(info, block, name));
  }
  return version.Text();
}

// The raw bytes of one resource of a module loaded as data.
std::string ResourceBytes(HMODULE module, const wchar_t* type, const wchar_t* name) {
  const HRSRC found = ::FindResourceW(module, name, type);
  if (found == nullptr) return {};
  const HGLOBAL loaded = ::LoadResource(module, found);
  const void* data = loaded != nullptr ? ::LockResource(loaded) : nullptr;
  return data != nullptr ? std::string(static_cast<const char*>(data), ::SizeofResource(module, found)) : std::string();
}

std::string BitmapShape(HMODULE module, int id) {
  const std::string bytes = ResourceBytes(module, RT_BITMAP, MAKEINTRESOURCEW(id));
  if (bytes.size() < sizeof(BITMAPINFOHEADER)) return "null";
  BITMAPINFOHEADER header;
  std::memcpy(&header, bytes.data(), sizeof header);
  JsonObject shape;
  shape.Add("width", header.biWidth).Add("height", header.biHeight).Add("bits", header.biBitCount);
  return shape.Text();
}

// The images of an icon group: width, height and bits of each.
std::string IconShapes(HMODULE module, int id) {
  const std::string bytes = ResourceBytes(module, RT_GROUP_ICON, MAKEINTRESOURCEW(id));
  constexpr size_t kHeader = 6, kEntry = 14;
  if (bytes.size() < kHeader) return "null";
  const auto byte = [&](size_t at) { return static_cast<unsigned char>(bytes[at]); };
  const size_t count = byte(4) | (byte(5) << 8);
  std::string images = "[";
  for (size_t i = 0; i < count && kHeader + (i + 1) * kEntry <= bytes.size(); ++i) {
    const size_t at = kHeader + i * kEntry;
    JsonObject image;
    image.Add("width", byte(at) == 0 ? 256 : byte(at))
        .Add("height", byte(at + 1) == 0 ? 256 : byte(at + 1))
        .Add("bits", byte(at + 6) | (byte(at + 7) << 8));
    if (i > 0) images += ',';
    images += image.Text();
  }
  return images + "]";
}

std::string Resources(const std::wstring& file) {
  const HMODULE module = ::LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) return Failure("cannot load " + Utf8(file));
  const std::string manifest = ResourceBytes(module, RT_MANIFEST, MAKEINTRESOURCEW(1));
  std::string answer = "{\"ok\":true,\"version\":" + VersionInfo(file) +
                       ",\"manifest\":" + JsonString(Wide(manifest)) +
                       ",\"bitmap128\":" + BitmapShape(module, 128) + ",\"bitmap130\":" + BitmapShape(module, 130) +
                       ",\"icon132\":" + IconShapes(module, 132) + "}";
  ::FreeLibrary(module);
  return answer;
}

std::string Run(const std::string& line) {
  std::istringstream words(line);
  std::string command;
  words >> command;
  if (command == "resources") {
    std::string file;
    std::getline(words >> std::ws, file);
    return Resources(Wide(file));
  }
  std::vector<unsigned long long> numbers;
  std::string word;
  while (words >> word) numbers.push_back(std::strtoull(word.c_str(), nullptr, 0));
  auto needs = [&](size_t count) { return numbers.size() >= count; };

  if (command == "ready") {
    // Until the session's desktop has its display driver, windows cannot be made.
    const HWND probe = ::CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (probe != nullptr) ::DestroyWindow(probe);
    return probe != nullptr ? "{\"ok\":true,\"ready\":true}" : "{\"ok\":true,\"ready\":false}";
  }
  if (command == "top") {
    std::vector<JsonObject> windows;
    ::EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&windows));
    return "{\"ok\":true,\"windows\":" + Array(windows) + "}";
  }
  if (command == "window" && needs(1)) {
    const HWND hwnd = Handle<HWND>(numbers[0]);
    if (!::IsWindow(hwnd)) return "{\"ok\":true,\"exists\":false}";
    return "{\"ok\":true,\"exists\":true,\"window\":" + Describe(hwnd, nullptr).Text() + "}";
  }
  if (command == "children" && needs(1)) {
    ChildSearch search{Handle<HWND>(numbers[0]), {}};
    if (!::IsWindow(search.parent)) return Failure("no such window");
    ::EnumChildWindows(search.parent, CollectChild, reinterpret_cast<LPARAM>(&search));
    return "{\"ok\":true,\"children\":" + Array(search.children) + "}";
  }
  if (command == "click" && needs(2)) {
    const HWND button = ::GetDlgItem(Handle<HWND>(numbers[0]), static_cast<int>(numbers[1]));
    if (button == nullptr) return Failure("no such control");
    return ::PostMessageW(button, BM_CLICK, 0, 0) ? "{\"ok\":true}" : Failure("post failed");
  }
  if (command == "post" && needs(4)) {
    const BOOL posted = ::PostMessageW(Handle<HWND>(numbers[0]), static_cast<UINT>(numbers[1]),
                                       static_cast<WPARAM>(numbers[2]), static_cast<LPARAM>(numbers[3]));
    return posted ? "{\"ok\":true}" : Failure("post failed");
  }
  if (command == "send" && needs(4)) {
    DWORD_PTR result = 0;
    const LRESULT sent =
        ::SendMessageTimeoutW(Handle<HWND>(numbers[0]), static_cast<UINT>(numbers[1]), static_cast<WPARAM>(numbers[2]),
                              static_cast<LPARAM>(numbers[3]), SMTO_ABORTIFHUNG, kSendTimeoutMs, &result);
    if (!sent) return Failure("send failed or timed out, error " + std::to_string(::GetLastError()));
    return "{\"ok\":true,\"result\":" + std::to_string(static_cast<long long>(result)) + "}";
  }
  if (command == "key" && needs(2)) {
    const HWND hwnd = Handle<HWND>(numbers[0]);
    const WPARAM key = static_cast<WPARAM>(numbers[1]);
    const UINT scan = ::MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_VSC);
    ::PostMessageW(hwnd, WM_KEYDOWN, key, 1 | (static_cast<LPARAM>(scan) << 16));
    ::PostMessageW(hwnd, WM_KEYUP, key, 1 | (static_cast<LPARAM>(scan) << 16) | (3LL << 30));
    return "{\"ok\":true}";
  }
  if (command == "menu" && needs(1)) return MenuItems(Handle<HMENU>(numbers[0]));
  if (command == "combo" && needs(3)) {
    return ComboItems(Handle<HWND>(numbers[0]), static_cast<LRESULT>(numbers[1]), static_cast<LRESULT>(numbers[2]));
  }
  if (command == "combo" && needs(1)) return ComboItems(Handle<HWND>(numbers[0]));
  return Failure("unknown command or missing arguments: " + line);
}

}  // namespace
}  // namespace uidriver

int main() {
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, stdin) != nullptr) {
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.empty()) continue;
    if (line == "quit") break;
    std::printf("%s\n", uidriver::Run(line).c_str());
    std::fflush(stdout);
  }
  return 0;
}
