// Scratch folders and run-flag resets for the driver's unit tests.
#ifndef ORVANE_TESTS_DRIVER_SUPPORT_H
#define ORVANE_TESTS_DRIVER_SUPPORT_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tool/link/run_flags.h"

// What a run printed on standard output and standard error, in the order a
// terminal shows them: standard error joins the captured output meanwhile.
template <typename Run>
std::string printedBy(Run run) {
  testing::internal::CaptureStdout();
  std::fflush(stderr);
  int savedErrors = dup(2);
  dup2(1, 2);
  run();
  platform::consoleFlush();
  dup2(savedErrors, 2);
  close(savedErrors);
  return testing::internal::GetCapturedStdout();
}

// A fresh folder that is the current folder while the test runs.
class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/tmp/orvane-driver-XXXXXX";
    path_ = mkdtemp(pattern);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
    displayFlag = true;
    japaneseMessages = false;
    frontEndWindow = 0;
  }
  ~ScratchFolder() {
    platform::failAllocationAfter(0);
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(path_);
  }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path_ / name, std::ios::binary);
    out << bytes;
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }
  std::string path(const std::string& name = "") const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
  std::filesystem::path old_;
};

#endif
