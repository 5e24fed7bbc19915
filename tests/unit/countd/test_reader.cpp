// The device reader opens whatever libinput asks for read-only: a device
// descriptor that can write could change what the desktop gets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "InputReader.h"

using talvenor_hooks::InputReader;

TEST(InputReader, OpensEveryDeviceReadOnlyWhateverItIsAskedFor) {
  char tmpl[] = "/tmp/countd-device-XXXXXX";
  const int made = mkstemp(tmpl);
  ASSERT_GE(made, 0);
  ASSERT_EQ(write(made, "event", 5), 5);
  close(made);
  const int asks[] = {O_RDWR, O_WRONLY, O_RDWR | O_NONBLOCK, O_RDWR | O_TRUNC | O_CREAT | O_APPEND,
                      O_RDONLY};
  for (int flags : asks) {
    SCOPED_TRACE(flags);
    const int fd = InputReader::OpenReadOnly(tmpl, flags);
    ASSERT_GE(fd, 0);
    const int mode = fcntl(fd, F_GETFL);
    EXPECT_EQ(mode & O_ACCMODE, O_RDONLY);
    EXPECT_TRUE(mode & O_NONBLOCK);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(write(fd, "x", 1), -1);
    EXPECT_EQ(errno, EBADF);
    close(fd);
  }
  // Nothing was truncated or written on the way.
  char buf[16] = {};
  const int check = open(tmpl, O_RDONLY);
  EXPECT_EQ(read(check, buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "event");
  close(check);
  unlink(tmpl);
  // A device that is not there is an error number, not a descriptor.
  EXPECT_EQ(InputReader::OpenReadOnly("/nonexistent/event0", O_RDWR), -ENOENT);
}
