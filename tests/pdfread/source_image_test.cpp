// Loading a file whole: contents exactly, empty files, files that can't be read.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "shared/protocol.h"
#include "tool/pdfread/scan.h"
#include "tool/pdfread/source_image.h"

namespace {

// Writes small files to the test folder, loads them with loadSourceImage and compares the image
// and lastStatus with what was written. The files are written in binary mode, so line ends stay as
// given, and each test removes its own at the end.
std::string writeTemp(const std::string& name, const std::string& bytes) {
  std::string path = ::testing::TempDir() + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

TEST(LoadSourceImage, HoldsTheFileExactly) {
  // The length is given because the text holds a zero byte, at which a plain C string would stop:
  // 9 + 1 + 1 + 5 = 16.
  std::string bytes("%PDF-1.4\n\0\xff tail", 16);
  std::string path = writeTemp("orvane_load.pdf", bytes);
  SourceImage image;
  ASSERT_TRUE(loadSourceImage(path.c_str(), &image));
  EXPECT_EQ(lastStatus, 0);
  ASSERT_EQ(image.length(), int64_t(bytes.size()));
  EXPECT_EQ(std::memcmp(image.begin(), bytes.data(), bytes.size()), 0);
  std::remove(path.c_str());
}

TEST(LoadSourceImage, EmptyFileLoadsEmpty) {
  std::string path = writeTemp("orvane_empty.pdf", "");
  SourceImage image;
  ASSERT_TRUE(loadSourceImage(path.c_str(), &image));
  EXPECT_EQ(image.length(), 0);
  std::remove(path.c_str());
}

TEST(LoadSourceImage, FailuresGiveStatusCodes) {
  SourceImage image;
  EXPECT_FALSE(loadSourceImage((::testing::TempDir() + "orvane_missing.pdf").c_str(), &image));
  EXPECT_EQ(lastStatus, STATUS_CANT_READ);
  EXPECT_FALSE(loadSourceImage(::testing::TempDir().c_str(), &image));  // a folder
  EXPECT_EQ(lastStatus, STATUS_CANT_READ);

  std::string path = writeTemp("orvane_nomem.pdf", "%PDF-1.4\n");
  // Set after the file is written and back to 0 before the checks, so the load alone meets the
  // failing allocation.
  platform::failAllocationAfter(1);
  EXPECT_FALSE(loadSourceImage(path.c_str(), &image));
  platform::failAllocationAfter(0);
  EXPECT_EQ(lastStatus, STATUS_ERROR);
  // A failed load must leave no partly filled block behind.
  EXPECT_TRUE(image.block.empty());
  std::remove(path.c_str());
}

}  // namespace
