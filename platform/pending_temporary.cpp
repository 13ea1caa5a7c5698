#include "platform/pending_temporary.h"

#include <atomic>
#include <cstring>

namespace platform {
namespace {

// every file a batch has in flight may hold one
constexpr int PENDING_SLOTS = 320;
constexpr size_t PENDING_ROOM = 4096;

enum SlotState : int { SLOT_FREE, SLOT_WRITING, SLOT_PUBLISHED };

// A name is written while its slot is not published; the handler reads only published ones.
struct PendingSlot {
  std::atomic<int> state{SLOT_FREE};
  char name[PENDING_ROOM];
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the states");

PendingSlot slots[PENDING_SLOTS];

}  // namespace

void notePendingTemporary(const char* path) {
  if (!path || std::strlen(path) >= PENDING_ROOM) return;
  for (PendingSlot& slot : slots) {
    int free = SLOT_FREE;
    if (!slot.state.compare_exchange_strong(free, SLOT_WRITING)) continue;
    std::memcpy(slot.name, path, std::strlen(path) + 1);
    slot.state.store(SLOT_PUBLISHED);
    return;
  }
}

void dropPendingTemporary(const char* path) {
  for (PendingSlot& slot : slots) {
    if (slot.state.load() != SLOT_PUBLISHED || std::strcmp(path, slot.name) != 0) continue;
    int published = SLOT_PUBLISHED;
    // the thread that published it is the one that drops it: no other write comes between
    if (slot.state.compare_exchange_strong(published, SLOT_WRITING)) slot.state.store(SLOT_FREE);
    return;
  }
}

void removePendingTemporaries(void (*remove)(const char* path)) {
  for (PendingSlot& slot : slots)
    if (slot.state.load() == SLOT_PUBLISHED) remove(slot.name);
}

}  // namespace platform
