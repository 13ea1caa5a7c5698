// The front end's window, played through a Unix-domain socket, and the clock.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/platform.h"

namespace platform {
namespace {
// Sends each notification as an eight-byte record over a stream socket and waits for a one-byte
// answer, so the caller goes on only after the receiver has answered or the channel has failed.
// The connection is opened on first use and kept for later calls with the same window. Separately,
// the local time is read, or a fixed time from the environment.
int channel = -1;
int64_t channelWindow = 0;
bool channelGone = false;

bool openChannel(int64_t window) {
  if (channel >= 0 && channelWindow == window) return true;
  if (channelGone && channelWindow == window) return false;
  // Closing also clears channelWindow and channelGone, so it has to come before the new window is
  // stored.
  closeNotificationChannel();
  channelWindow = window;
  struct sockaddr_un address;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%lld-SOCK", static_cast<long long>(window));
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) close(fd);
    channelGone = true;
    return false;
  }
  channel = fd;
  return true;
}

// Unlike closeNotificationChannel, this keeps channelWindow, so later notifications to the same
// window return at once instead of connecting again.
void dropChannel() {
  if (channel >= 0) close(channel);
  channel = -1;
  channelGone = true;
}
}  // namespace

void sendNotification(int64_t window, int id, int32_t value) {
  if (window == 0 || !openChannel(window)) return;
  unsigned char record[8];
  uint32_t fields[2] = {static_cast<uint32_t>(id), static_cast<uint32_t>(value)};
  // Low byte first on any processor: a value of -2 goes out as FE FF FF FF.
  for (int f = 0; f < 2; ++f)
    for (int b = 0; b < 4; ++b) record[f * 4 + b] = static_cast<unsigned char>(fields[f] >> (8 * b));
  size_t sent = 0;
  while (sent < sizeof record) {
    ssize_t n = send(channel, record + sent, sizeof record - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      dropChannel();
      return;
    }
    sent += static_cast<size_t>(n);
  }
  // the receiver answers one byte when it has handled the notification
  unsigned char answer;
  for (;;) {
    ssize_t n = recv(channel, &answer, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1) dropChannel();
    return;
  }
}

void closeNotificationChannel() {
  if (channel >= 0) close(channel);
  channel = -1;
  channelWindow = 0;
  channelGone = false;
}

LocalTime currentLocalTime() {
  std::time_t now = std::time(nullptr);
  struct tm fields;
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  char* end = nullptr;
  long long fixed = epoch && *epoch ? std::strtoll(epoch, &end, 10) : 0;
  // The variable counts only if all of it is a number: 86400 gives 2 January 1970, 00:00 UTC,
  // while 12x falls back to the local clock.
  if (epoch && *epoch && end && *end == 0) {
    std::time_t t = static_cast<std::time_t>(fixed);
    gmtime_r(&t, &fields);
  } else {
    localtime_r(&now, &fields);
  }
  return LocalTime{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec};
}

}  // namespace platform
