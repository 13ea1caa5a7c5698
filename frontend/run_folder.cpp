// The option file and the stop file of a run live in a folder of this front
// end's own in the user's temporary folder: a program folder that the user
// can't write still runs, and two front ends never see each other's stop
// file. A lock file held open marks the folder as in use; a later start
// removes the folders whose front end has gone.
#include "frontend/front_state.h"
#include "frontend/path_text.h"
#include "shared/protocol.h"

#include <stdio.h>
#include <wchar.h>

static const wchar_t kRunFolderPrefix[] = L"Orvane-run-";
static const wchar_t kLockName[] = L"lock";

static bool temporaryFolder(wchar_t* out) {
  DWORD length = GetTempPathW(FOLDER_SIZE, out);
  if (length == 0 || length >= FOLDER_SIZE) return false;
  if (endsWithBackslash(out)) out[length - 1] = L'\0';
  return true;
}

// Only the files a run leaves go; a folder holding anything else stays.
static void removeRunFiles(const wchar_t* folder) {
  wchar_t pattern[FOLDER_SIZE];
  if (!joinPath(pattern, FOLDER_SIZE, folder, L"*")) return;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    size_t length = wcslen(found.cFileName);
    bool optionFile = length > 4 && wcscmp(found.cFileName + length - 4, L"-" L"TMP") == 0;
    if (optionFile || wcscmp(found.cFileName, L"" STOP_FILE_NAME) == 0) {
      wchar_t path[FOLDER_SIZE];
      if (joinPath(path, FOLDER_SIZE, folder, found.cFileName)) DeleteFileW(path);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

bool prepareRunFolder() {
  if (frontState.runFolder[0] != L'\0') return true;
  wchar_t temporary[FOLDER_SIZE];
  if (!temporaryFolder(temporary)) return false;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    wchar_t name[64];
    swprintf(name, 64, L"%ls%lu-%lu", kRunFolderPrefix, static_cast<unsigned long>(GetCurrentProcessId()),
             static_cast<unsigned long>(GetTickCount() + attempt));
    wchar_t folder[FOLDER_SIZE];
    if (!joinPath(folder, FOLDER_SIZE, temporary, name)) return false;
    if (!CreateDirectoryW(folder, nullptr)) {
      if (GetLastError() == ERROR_ALREADY_EXISTS) continue;
      return false;
    }
    wchar_t lock[FOLDER_SIZE];
    joinPath(lock, FOLDER_SIZE, folder, kLockName);
    // no sharing of delete: while this handle is open nobody can delete the lock
    HANDLE held = CreateFileW(lock, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
      RemoveDirectoryW(folder);
      return false;
    }
    frontState.runFolderLock = held;
    copyText(frontState.runFolder, FOLDER_SIZE, folder);
    return true;
  }
  return false;
}

void removeDeadRunFolders() {
  wchar_t temporary[FOLDER_SIZE], pattern[FOLDER_SIZE];
  if (!temporaryFolder(temporary)) return;
  wchar_t prefix[64];
  swprintf(prefix, 64, L"%ls*", kRunFolderPrefix);
  if (!joinPath(pattern, FOLDER_SIZE, temporary, prefix)) return;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    wchar_t folder[FOLDER_SIZE], lock[FOLDER_SIZE];
    if (!joinPath(folder, FOLDER_SIZE, temporary, found.cFileName) ||
        !joinPath(lock, FOLDER_SIZE, folder, kLockName) || wcscmp(folder, frontState.runFolder) == 0) {
      continue;
    }
    // a living front end holds its lock open, and the delete fails
    if (!DeleteFileW(lock) && GetLastError() != ERROR_FILE_NOT_FOUND) continue;
    removeRunFiles(folder);
    RemoveDirectoryW(folder);  // fails while its tool still runs there; a later start tries again
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

void releaseRunFolder() {
  if (frontState.runFolder[0] == L'\0') return;
  removeRunFiles(frontState.runFolder);
  CloseHandle(frontState.runFolderLock);
  wchar_t lock[FOLDER_SIZE];
  if (joinPath(lock, FOLDER_SIZE, frontState.runFolder, kLockName)) DeleteFileW(lock);
  RemoveDirectoryW(frontState.runFolder);
  frontState.runFolder[0] = L'\0';
}
