#include "platform/pending_temporary.h"

#include <atomic>
#include <cstring>

namespace platform {
namespace {

// every file a batch has in flight may hold one (tool/driver/side_by_side.cpp)
constexpr int PENDING_SLOTS = 1100;
constexpr size_t PENDING_ROOM = 4096;

enum SlotState : int { SLOT_FREE, SLOT_WRITING, SLOT_PUBLISHED };

// A name is written while its slot is not published; the handler reads only
// published ones. The states stand together: finding a free slot reads no name.
std::atomic<int> states[PENDING_SLOTS];
char names[PENDING_SLOTS][PENDING_ROOM];
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the states");

}  // namespace

void notePendingTemporary(const char* path) {
  if (!path || std::strlen(path) >= PENDING_ROOM) return;
  for (int slot = 0; slot < PENDING_SLOTS; ++slot) {
    int free = SLOT_FREE;
    if (!states[slot].compare_exchange_strong(free, SLOT_WRITING)) continue;
    std::memcpy(names[slot], path, std::strlen(path) + 1);
    states[slot].store(SLOT_PUBLISHED);
    return;
  }
}

void dropPendingTemporary(const char* path) {
  for (int slot = 0; slot < PENDING_SLOTS; ++slot) {
    if (states[slot].load() != SLOT_PUBLISHED || std::strcmp(path, names[slot]) != 0) continue;
    int published = SLOT_PUBLISHED;
    // the thread that published it is the one that drops it: no other write comes between
    if (states[slot].compare_exchange_strong(published, SLOT_WRITING)) states[slot].store(SLOT_FREE);
    return;
  }
}

void removePendingTemporaries(void (*remove)(const char* path)) {
  for (int slot = 0; slot < PENDING_SLOTS; ++slot)
    if (states[slot].load() == SLOT_PUBLISHED) remove(names[slot]);
}

}  // namespace platform
