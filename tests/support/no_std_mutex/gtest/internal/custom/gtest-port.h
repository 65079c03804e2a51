// GoogleTest's customisation point, used where the C++ runtime has no
// std::mutex or std::condition_variable (MinGW's "win32" thread model):
// GoogleTest's Notification, which only its own test threads wait on, made
// of one atomic flag. (cmake/googletest.cmake puts this folder first.)
#pragma once

#include <atomic>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing::internal {

struct Notification {
    std::atomic<bool> notified{false};

    void Notify() { notified.store(true); }
    void WaitForNotification() const {
        while (!notified.load()) {
        }
    }
};

}  // namespace testing::internal
