// A later launch never runs beside a running instance it cannot tell: when the lock is held and
// the instance takes the connection but never answers, or never listens at all, the claim ends in
// an error within its answer time instead of waiting for ever or going on as a second instance.
#include "shell/gtk/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace shell::gtk {
namespace {

using namespace std::chrono_literals;

class SilentInstanceTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ombrelute-instance-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    // The running instance's lock: another open file description holds it.
    lock_ = ::open((folder_ + "/instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(lock_, LOCK_EX | LOCK_NB), 0);
  }
  void TearDown() override {
    if (listener_ >= 0) ::close(listener_);
    ::close(lock_);
    std::filesystem::remove_all(folder_);
  }
  // A socket that takes connections (the kernel's backlog) and never reads or answers.
  void listen_silently() {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = folder_ + "/instance.sock";
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener_, 8), 0);
  }

  std::string folder_;
  int lock_ = -1;
  int listener_ = -1;
};

TEST_F(SilentInstanceTest, ALaunchBesideASilentInstanceEndsInAnErrorInTime) {
  for (bool listening : {true, false}) {
    if (listening) listen_silently();
    auto started = std::chrono::steady_clock::now();
    auto claimed = claim_instance(std::make_shared<Shell>(), folder_, nullptr, 1s);
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(claimed.ok()) << "listening " << listening;
    EXPECT_NE(claimed.error().find("another instance is running but did not answer within 1 s"), std::string::npos)
        << claimed.error();
    EXPECT_LT(took, 5s) << "listening " << listening;
    if (listening) {
      ::close(listener_);
      listener_ = -1;
      std::filesystem::remove(folder_ + "/instance.sock");
    }
  }
}

}  // namespace
}  // namespace shell::gtk
