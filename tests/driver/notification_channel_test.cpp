// The front end's window played through "<handle>-SOCK": records arrive in
// order, each waits for its answer, and a window that has gone costs nothing.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "driver_test_support.h"

namespace {

int listenOn(const char* name) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", name);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(listen(fd, 1), 0);
  return fd;
}

bool readRecord(int fd, int32_t* id, int32_t* value) {
  unsigned char record[8];
  size_t got = 0;
  while (got < sizeof record) {
    ssize_t n = recv(fd, record + got, sizeof record - got, 0);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  auto field = [&](int at) {
    return static_cast<int32_t>(record[at] | record[at + 1] << 8 | record[at + 2] << 16 |
                                static_cast<uint32_t>(record[at + 3]) << 24);
  };
  *id = field(0);
  *value = field(4);
  return true;
}

TEST(NotificationChannel, RecordsInOrderEachAnswered) {
  ScratchFolder folder;
  int listener = listenOn("77-SOCK");
  std::vector<std::pair<int32_t, int32_t>> received;
  std::thread window([&] {
    int fd = accept(listener, nullptr, nullptr);
    int32_t id, value;
    while (readRecord(fd, &id, &value)) {
      received.emplace_back(id, value);
      char answer = 1;
      send(fd, &answer, 1, 0);
    }
    close(fd);
  });
  platform::sendNotification(77, 3040, 1);
  platform::sendNotification(77, 3010, -5);
  platform::sendNotification(77, 3020, 100);
  platform::closeNotificationChannel();
  window.join();
  close(listener);
  EXPECT_EQ(received, (std::vector<std::pair<int32_t, int32_t>>{{3040, 1}, {3010, -5}, {3020, 100}}));
}

TEST(NotificationChannel, AWindowThatGoesOrNeverWasCostsNothing) {
  ScratchFolder folder;
  // no socket at all, and window 0
  platform::sendNotification(78, 3010, 1);
  platform::sendNotification(0, 3010, 1);
  platform::closeNotificationChannel();
  // a receiver that takes one record and goes without answering
  int listener = listenOn("79-SOCK");
  std::thread window([&] {
    int fd = accept(listener, nullptr, nullptr);
    int32_t id, value;
    readRecord(fd, &id, &value);
    close(fd);
  });
  platform::sendNotification(79, 3010, 1);
  window.join();
  // later sends neither block nor raise SIGPIPE
  for (int i = 0; i < 100; ++i) platform::sendNotification(79, 3010, i);
  platform::closeNotificationChannel();
  close(listener);
  SUCCEED();
}

}  // namespace
