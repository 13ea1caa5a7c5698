// Hashes and AES from CNG (bcrypt.dll), loaded from the system folder when
// first needed: where it is missing (before Windows 7) the programs still
// run, and only encrypted files end without being rotated. The few calls
// are declared here; the providers are opened once and shared by every thread.
#include <windows.h>

#include <cstring>

#include "platform/crypto.h"

namespace platform {

namespace {

typedef LONG(WINAPI* OpenProvider)(void**, const wchar_t*, const wchar_t*, ULONG);
typedef LONG(WINAPI* SetProperty)(void*, const wchar_t*, UCHAR*, ULONG, ULONG);
typedef LONG(WINAPI* CreateHash)(void*, void**, UCHAR*, ULONG, UCHAR*, ULONG, ULONG);
typedef LONG(WINAPI* HashData)(void*, UCHAR*, ULONG, ULONG);
typedef LONG(WINAPI* FinishHash)(void*, UCHAR*, ULONG, ULONG);
typedef LONG(WINAPI* DestroyHandle)(void*);
typedef LONG(WINAPI* GenerateKey)(void*, void**, UCHAR*, ULONG, UCHAR*, ULONG, ULONG);
typedef LONG(WINAPI* Cipher)(void*, UCHAR*, ULONG, void*, UCHAR*, ULONG, UCHAR*, ULONG, ULONG*, ULONG);

struct Library {
  bool loaded = false;
  void* hashes[4] = {};
  void* aes = nullptr;
  CreateHash createHash = nullptr;
  HashData hashData = nullptr;
  FinishHash finishHash = nullptr;
  DestroyHandle destroyHash = nullptr;
  GenerateKey generateKey = nullptr;
  Cipher encrypt = nullptr;
  Cipher decrypt = nullptr;
  DestroyHandle destroyKey = nullptr;

  template <typename T>
  static bool find(HMODULE module, const char* name, T* out) {
    *out = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return *out != nullptr;
  }

  Library() {
    // only the system's own copy, never one that a folder on the search path holds
    char path[MAX_PATH + 16];
    UINT length = GetSystemDirectoryA(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    std::memcpy(path + length, "\\bcrypt.dll", 12);
    HMODULE module = LoadLibraryA(path);
    if (!module) return;
    OpenProvider open = nullptr;
    SetProperty setProperty = nullptr;
    if (!find(module, "BCryptOpenAlgorithmProvider", &open) || !find(module, "BCryptSetProperty", &setProperty) ||
        !find(module, "BCryptCreateHash", &createHash) || !find(module, "BCryptHashData", &hashData) ||
        !find(module, "BCryptFinishHash", &finishHash) || !find(module, "BCryptDestroyHash", &destroyHash) ||
        !find(module, "BCryptGenerateSymmetricKey", &generateKey) || !find(module, "BCryptEncrypt", &encrypt) ||
        !find(module, "BCryptDecrypt", &decrypt) || !find(module, "BCryptDestroyKey", &destroyKey))
      return;
    static const wchar_t* const NAMES[4] = {L"MD5", L"SHA256", L"SHA384", L"SHA512"};
    for (int k = 0; k < 4; ++k) {
      if (open(&hashes[k], NAMES[k], nullptr, 0) != 0) return;
    }
    if (open(&aes, L"AES", nullptr, 0) != 0) return;
    static const wchar_t CBC[] = L"ChainingModeCBC";
    if (setProperty(aes, L"ChainingMode", reinterpret_cast<UCHAR*>(const_cast<wchar_t*>(CBC)), sizeof CBC, 0) != 0)
      return;
    // the providers stay open for the life of the process
    loaded = true;
  }
};

const Library& library() {
  static const Library loaded;
  return loaded;
}

// The calls count in ULONG: a long input goes in pieces.
constexpr size_t PIECE = size_t(1) << 30;

}  // namespace

bool cryptoAvailable() { return library().loaded; }

bool hashPieces(HashAlgorithm algorithm, const HashPiece* pieces, size_t count, uint8_t* digest) {
  const Library& lib = library();
  if (!lib.loaded) return false;
  void* hash = nullptr;
  if (lib.createHash(lib.hashes[algorithm], &hash, nullptr, 0, nullptr, 0, 0) != 0) return false;
  bool ok = true;
  for (size_t k = 0; ok && k < count; ++k) {
    const UCHAR* bytes = static_cast<const UCHAR*>(pieces[k].bytes);
    for (size_t done = 0; ok && done < pieces[k].length; done += PIECE) {
      size_t piece = pieces[k].length - done < PIECE ? pieces[k].length - done : PIECE;
      ok = lib.hashData(hash, const_cast<UCHAR*>(bytes + done), ULONG(piece), 0) == 0;
    }
  }
  ok = ok && lib.finishHash(hash, digest, ULONG(digestLength(algorithm)), 0) == 0;
  lib.destroyHash(hash);
  return ok;
}

bool aesCbc(bool encrypt, const uint8_t* key, size_t keyLength, const uint8_t* iv, const uint8_t* in, size_t length,
            uint8_t* out) {
  const Library& lib = library();
  if (!lib.loaded || (keyLength != 16 && keyLength != 32) || length % AES_BLOCK_BYTES != 0) return false;
  void* handle = nullptr;
  if (lib.generateKey(lib.aes, &handle, nullptr, 0, const_cast<UCHAR*>(key), ULONG(keyLength), 0) != 0) return false;
  // the call carries the chain on in this copy of the vector
  UCHAR chain[AES_BLOCK_BYTES];
  std::memcpy(chain, iv, sizeof chain);
  bool ok = true;
  for (size_t done = 0; ok && done < length; done += PIECE) {
    size_t piece = length - done < PIECE ? length - done : PIECE;
    ULONG written = 0;
    UCHAR* from = const_cast<UCHAR*>(in + done);
    ok = (encrypt ? lib.encrypt : lib.decrypt)(handle, from, ULONG(piece), nullptr, chain, sizeof chain, out + done,
                                               ULONG(piece), &written, 0) == 0 &&
         written == piece;
  }
  lib.destroyKey(handle);
  return ok;
}

}  // namespace platform
