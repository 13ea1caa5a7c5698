// A stand-in for the front end's window on POSIX: takes the tool's
// notifications from the socket "<window>-SOCK" in the current folder,
// records them and can create the stop file after the n-th one, as Cancel does.
#ifndef ORVANE_TESTS_ROTATE_NOTIFY_LISTENER_H
#define ORVANE_TESTS_ROTATE_NOTIFY_LISTENER_H

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "tool/link/run_flags.h"

namespace rotatetest {

class NotifyListener {
 public:
  // stopAfter: create "stop" when this many notifications have arrived (0: never).
  // onNote, when given, sees each notification before it is answered.
  explicit NotifyListener(int64_t window, size_t stopAfter = 0,
                          std::function<void(std::pair<int, int>)> onNote = nullptr)
      : stopAfter_(stopAfter), onNote_(std::move(onNote)) {
    std::string name = std::to_string(window) + "-SOCK";
    unlink(name.c_str());
    listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", name.c_str());
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 1);
    path_ = name;
    platform::closeNotificationChannel();
    frontEndWindow = window;
    thread_ = std::thread([this] { serve(); });
  }
  ~NotifyListener() { finish(); }

  // Ends the conversation; the notifications received so far.
  const std::vector<std::pair<int, int>>& finish() {
    if (thread_.joinable()) {
      platform::closeNotificationChannel();  // the tool side hangs up: serve() sees the end
      shutdown(listener_, SHUT_RDWR);
      thread_.join();
      close(listener_);
      unlink(path_.c_str());
      frontEndWindow = 0;
    }
    return received_;
  }

 private:
  void serve() {
    int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    unsigned char record[8];
    for (;;) {
      size_t got = 0;
      while (got < sizeof record) {
        ssize_t n = recv(fd, record + got, sizeof record - got, 0);
        if (n <= 0) {
          close(fd);
          return;
        }
        got += static_cast<size_t>(n);
      }
      uint32_t f[2] = {0, 0};
      for (int k = 0; k < 2; ++k)
        for (int b = 0; b < 4; ++b) f[k] |= static_cast<uint32_t>(record[k * 4 + b]) << (8 * b);
      received_.push_back({static_cast<int>(f[0]), static_cast<int>(f[1])});
      if (stopAfter_ && received_.size() == stopAfter_) std::ofstream("stop").flush();
      if (onNote_) onNote_(received_.back());
      unsigned char answer = 1;
      send(fd, &answer, 1, MSG_NOSIGNAL);
    }
  }

  size_t stopAfter_;
  std::function<void(std::pair<int, int>)> onNote_;
  int listener_ = -1;
  std::string path_;
  std::thread thread_;
  std::vector<std::pair<int, int>> received_;
};

}  // namespace rotatetest

#endif
