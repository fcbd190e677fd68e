/*
 * Gathers one text per setting from a record, with index i matching row i of settings_table().
 */
#include "protocol/config_file_comments.hpp"

#include "protocol/settings_table.hpp"

namespace halvex::protocol {

SettingComments setting_comments(const MsgConfig& config) {
    SettingComments comments;
    for (std::size_t i = 0; i < SETTING_COUNT; ++i) {
        comments[i] = settings_table()[i].member_in(config).text;
    }
    return comments;
}

}  // namespace halvex::protocol
