#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/log.hpp"

namespace halvex {
namespace {

// Many first users at once get one logger, readied exactly once and before
// any of them sees it.
TEST(NamedLogger, FirstUsersShareOneLoggerReadiedOnce) {
    std::atomic<int> prepared{0};
    std::vector<std::shared_ptr<spdlog::logger>> seen(8);
    std::vector<std::thread> users;
    for (auto& slot : seen) {
        users.emplace_back([&slot, &prepared] {
            slot = named_logger("named_logger_test", [&prepared](spdlog::logger& logger) {
                logger.set_level(spdlog::level::critical);
                ++prepared;
            });
        });
    }
    for (auto& user : users) {
        user.join();
    }
    EXPECT_EQ(prepared, 1);
    for (const auto& logger : seen) {
        EXPECT_EQ(logger, seen.front());
        EXPECT_EQ(logger->level(), spdlog::level::critical);
    }
    EXPECT_EQ(spdlog::get("named_logger_test"), seen.front());
    EXPECT_EQ(named_logger("named_logger_test"), seen.front());
}

}  // namespace
}  // namespace halvex
