// For the Windows cases: holds a file open, as another program that reads it does, until its
// standard input ends.
//
// usage: hold_open.exe <path> <read | read-delete>: "read" shares reading only, as most programs
// that read a file open it; "read-delete" shares deletion too. Prints "open" once the file is
// open, exits 1 when it cannot be opened.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: hold_open.exe <path> <read | read-delete>\n", stderr);
    return 2;
  }
  DWORD share = FILE_SHARE_READ;
  if (std::wcscmp(argv[2], L"read-delete") == 0) {
    share |= FILE_SHARE_DELETE;
  }
  HANDLE file = CreateFileW(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("cannot open: error %lu\n", GetLastError());
    return 1;
  }
  std::puts("open");
  (void)std::fflush(stdout);
  char block[256];
  DWORD got = 0;
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  while (ReadFile(input, block, sizeof block, &got, nullptr) && got > 0) {
  }
  (void)CloseHandle(file);
  return 0;
}
