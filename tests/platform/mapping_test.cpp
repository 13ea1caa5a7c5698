// Large sources are mapped; a mapped file cut short by another program reads
// as zeros past its new end and is reported, instead of killing the tool.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "tool/pdfread/source_image.h"

namespace {

std::string writeFile(size_t length) {
  char path[] = "/tmp/orvane-map-XXXXXX";
  int fd = mkstemp(path);
  std::string bytes(length, 'x');
  for (size_t i = 0; i < length; i += 4096) bytes[i] = static_cast<char>('a' + (i / 4096) % 26);
  EXPECT_EQ(write(fd, bytes.data(), length), static_cast<ssize_t>(length));
  close(fd);
  return path;
}

TEST(SourceMapping, LargeSourceIsMappedWithItsBytes) {
  std::string path = writeFile(3 << 20);
  SourceImage image;
  ASSERT_TRUE(loadSourceImage(path.c_str(), &image));
  EXPECT_TRUE(image.block.isMapped());
  ASSERT_EQ(image.length(), 3 << 20);
  EXPECT_EQ(image.begin()[4096], 'b');
  EXPECT_EQ(image.begin()[(3 << 20) - 1], 'x');
  // written into (the rebuild does so) only after asking, and privately
  ASSERT_TRUE(image.block.makeWritable());
  image.block.data()[0] = 'Z';
  FILE* f = std::fopen(path.c_str(), "rb");
  EXPECT_EQ(std::fgetc(f), 'a');
  std::fclose(f);
  unlink(path.c_str());
}

TEST(SourceMapping, WrittenTailIsKeptWhileTheBytesBeforeItAreGivenBack) {
  // the rebuild writes its table over the old one: the pages before it may go, never the written ones
  const size_t length = 3 << 20, from = (2 << 20) + 100;
  std::string path = writeFile(length);
  SourceImage image;
  ASSERT_TRUE(loadSourceImage(path.c_str(), &image));
  ASSERT_TRUE(image.block.isMapped());
  ASSERT_TRUE(image.block.makeWritable(from));
  image.block.data()[from] = 'Z';
  image.block.data()[length - 1] = 'Y';
  platform::releaseMappingUpTo(image.begin(), length);
  usleep(50 * 1000);
  EXPECT_EQ(image.begin()[from], 'Z');
  EXPECT_EQ(image.begin()[length - 1], 'Y');
  EXPECT_EQ(image.begin()[4096], 'b');
  EXPECT_EQ(image.begin()[from - 100], 'a' + (from - 100) / 4096 % 26);
  unlink(path.c_str());
}

TEST(SourceMapping, SmallSourceIsRead) {
  std::string path = writeFile(4096);
  SourceImage image;
  ASSERT_TRUE(loadSourceImage(path.c_str(), &image));
  EXPECT_FALSE(image.block.isMapped());
  unlink(path.c_str());
}

TEST(SourceMapping, FileCutShortWhileMappedReadsZerosAndIsReported) {
  std::string path = writeFile(4 << 20);
  SourceImage image;
  ASSERT_TRUE(loadSourceImage(path.c_str(), &image));
  ASSERT_TRUE(image.block.isMapped());
  EXPECT_FALSE(platform::mappedFileWasCut());
  ASSERT_EQ(truncate(path.c_str(), 1 << 20), 0);
  volatile const uint8_t* past = image.begin() + (2 << 20) + 17;
  EXPECT_EQ(*past, 0);
  EXPECT_EQ(image.begin()[4096], 'b');  // what still stands in the file reads as before
  EXPECT_TRUE(platform::mappedFileWasCut());
  EXPECT_FALSE(platform::mappedFileWasCut());
  image.block.release();
  unlink(path.c_str());
}

}  // namespace
