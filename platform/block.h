// Owned fixed memory blocks. Every growth can fail and says so; nothing throws.
#ifndef ORVANE_PLATFORM_BLOCK_H
#define ORVANE_PLATFORM_BLOCK_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/platform.h"

// One fixed block of bytes from platform::allocateBlock, released when the
// owner goes. Moving hands the block on.
class Block {
 public:
  Block() = default;
  ~Block() { release(); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  Block(Block&& other) noexcept : bytes_(other.bytes_), size_(other.size_), mapped_(other.mapped_) {
    other.bytes_ = nullptr;
    other.size_ = 0;
    other.mapped_ = false;
  }
  Block& operator=(Block&& other) noexcept {
    if (this != &other) {
      release();
      bytes_ = other.bytes_;
      size_ = other.size_;
      mapped_ = other.mapped_;
      other.bytes_ = nullptr;
      other.size_ = 0;
      other.mapped_ = false;
    }
    return *this;
  }

  // A fresh block of size bytes (contents undefined); the old one is released
  // only on success. A size of 0 still obtains a block.
  bool allocate(size_t size) {
    void* fresh = platform::allocateBlock(size == 0 ? 1 : size);
    if (!fresh) return false;
    release();
    bytes_ = static_cast<uint8_t*>(fresh);
    size_ = size;
    return true;
  }

  // growBuffer: a new block of the old size plus amount, holding the old
  // bytes; on failure everything stays as it was.
  bool grow(size_t amount) {
    if (amount > SIZE_MAX - size_) return false;
    size_t newSize = size_ + amount;
    void* fresh = platform::allocateBlock(newSize == 0 ? 1 : newSize);
    if (!fresh) return false;
    if (size_) std::memcpy(fresh, bytes_, size_);
    release();
    bytes_ = static_cast<uint8_t*>(fresh);
    size_ = newSize;
    return true;
  }

  // Shrink to the first size bytes in a block of exactly that size.
  bool shrinkTo(size_t size) {
    if (size > size_) return false;
    void* fresh = platform::allocateBlock(size == 0 ? 1 : size);
    if (!fresh) return false;
    if (size) std::memcpy(fresh, bytes_, size);
    release();
    bytes_ = static_cast<uint8_t*>(fresh);
    size_ = size;
    return true;
  }

  void release() {
    if (bytes_ && mapped_) platform::unmapFile(bytes_, size_);
    else if (bytes_) platform::releaseBlock(bytes_);
    bytes_ = nullptr;
    size_ = 0;
    mapped_ = false;
  }

  // Own the bytes of a file mapped with platform::mapFile.
  void adoptMapping(void* base, size_t size) {
    release();
    bytes_ = static_cast<uint8_t*>(base);
    size_ = size;
    mapped_ = true;
  }
  // Before writing into the block from byte `from` on: a mapped file is
  // mapped read-only until then (its changes stay private to this process).
  // False when that fails.
  bool makeWritable(size_t from = 0) { return !mapped_ || platform::makeMappingWritable(bytes_, size_, from); }
  bool isMapped() const { return mapped_; }

  uint8_t* data() { return bytes_; }
  const uint8_t* data() const { return bytes_; }
  size_t size() const { return size_; }
  bool empty() const { return bytes_ == nullptr; }

  // Own again a block of size bytes that detach handed out.
  void adopt(uint8_t* bytes, size_t size) {
    release();
    bytes_ = bytes;
    size_ = size;
  }
  // Hand the block to a new owner, who releases it with platform::releaseBlock
  // (never a mapped block).
  uint8_t* detach() {
    uint8_t* bytes = bytes_;
    bytes_ = nullptr;
    size_ = 0;
    return bytes;
  }

 private:
  uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
  bool mapped_ = false;
};

// A fixed table of trivially copyable elements over one Block.
template <typename T>
class Array {
  static_assert(std::is_trivially_copyable<T>::value, "Array holds plain records");

 public:
  // count elements, every one set to fill.
  bool allocate(size_t count, const T& fill = T()) {
    if (count > SIZE_MAX / sizeof(T)) return false;
    if (!block_.allocate(count * sizeof(T))) return false;
    count_ = count;
    for (size_t i = 0; i < count; ++i) data()[i] = fill;
    return true;
  }
  // Add extra elements set to fill, keeping the others.
  bool grow(size_t extra, const T& fill = T()) {
    if (extra > SIZE_MAX / sizeof(T) - count_) return false;
    if (!block_.grow(extra * sizeof(T))) return false;
    for (size_t i = count_; i < count_ + extra; ++i) data()[i] = fill;
    count_ += extra;
    return true;
  }
  void release() {
    block_.release();
    count_ = 0;
  }
  T* data() { return reinterpret_cast<T*>(block_.data()); }
  const T* data() const { return reinterpret_cast<const T*>(block_.data()); }
  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }
  size_t count() const { return count_; }
  bool empty() const { return block_.empty(); }

 private:
  Block block_;
  size_t count_ = 0;
};

// A growable byte buffer with a write position: starts at a given capacity
// and doubles (growBuffer with the current size) when an append needs room.
class ByteBuffer {
 public:
  bool allocate(size_t capacity) {
    used_ = 0;
    return block_.allocate(capacity);
  }
  bool append(const void* bytes, size_t length) {
    if (!reserve(length)) return false;
    if (length) std::memcpy(block_.data() + used_, bytes, length);
    used_ += length;
    return true;
  }
  bool appendText(const char* text) { return append(text, std::strlen(text)); }
  bool appendByte(uint8_t byte) { return append(&byte, 1); }
  // Make room for length more bytes.
  bool reserve(size_t length) {
    if (block_.empty() && !block_.allocate(length < 4096 ? 4096 : length)) return false;
    while (block_.size() - used_ < length) {
      if (!block_.grow(block_.size())) return false;
    }
    return true;
  }
  void release() {
    block_.release();
    used_ = 0;
  }
  void clear() { used_ = 0; }
  // Count length more bytes as used: bytes put in place after reserve.
  void advance(size_t length) { used_ += length; }
  uint8_t* data() { return block_.data(); }
  const uint8_t* data() const { return block_.data(); }
  size_t used() const { return used_; }
  size_t capacity() const { return block_.size(); }
  Block& block() { return block_; }
  // Hand out the used bytes in a block of exactly that size.
  bool takeExact(Block* out) {
    if (!block_.shrinkTo(used_)) return false;
    *out = static_cast<Block&&>(block_);
    used_ = 0;
    return true;
  }

 private:
  Block block_;
  size_t used_ = 0;
};

#endif
