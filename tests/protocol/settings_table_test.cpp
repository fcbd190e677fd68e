// Every row of the settings table through each of its users: the settings
// message, the configuration file and the read-back texts, so that a row
// with a wrong field, key or member list shows here.
#include "protocol/record/settings_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "core/errors.hpp"
#include "protocol/config_file/config_file.hpp"
#include "protocol/record/can_ctrl_data.hpp"
#include "protocol/session/readback_check.hpp"
#include "support/example_record.hpp"

namespace halvex::protocol {
namespace {

// The settings follow the group bytes and the status, one byte each in table order, so row 5 sits
// at offset 9.
constexpr std::size_t FIRST_SETTING_OFFSET = 4;

// A record whose settings are not all at their first member, so that a row
// that writes the wrong field shows.
MsgConfig base_record() { return testing::example_record(); }

std::vector<std::uint8_t> encoded(const MsgConfig& record) {
    CanSettingsMsg message(record);
    message.serialize();
    return message.data;
}

// Throws whatever parse throws, which the tests of bad and short payloads rely on. The record may
// be read afterwards because a parse that returns has filled it.
MsgConfig decoded(std::vector<std::uint8_t> payload) {
    CanSettingsMsg message(std::move(payload));
    message.parse();
    return *message.config;
}

// Reads every other row through its own accessor, so a store that hit a neighbour's field is
// reported with both keys.
void expect_other_rows_unchanged(std::size_t row, const MsgConfig& before, const MsgConfig& after) {
    for (std::size_t j = 0; j < SETTING_COUNT; ++j) {
        if (j != row) {
            EXPECT_EQ(settings_table()[j].value_in(after), settings_table()[j].value_in(before))
                << settings_table()[row].key << " also changed " << settings_table()[j].key;
        }
    }
}

// The two records may differ in this one row at most, which is what allows a count of exactly one
// text. When the member is the one already written, nothing differs, and the verdict must hold
// with an empty list.
void expect_readback_notices(const SettingRow& setting, const SettingMember& member, const MsgConfig& written,
                             const MsgConfig& read) {
    const bool differs = setting.value_in(written) != setting.value_in(read);
    const auto differences = readback_differences(written, read);
    // Only the verdict's rows fail a write; every row that differs is named.
    const bool verdict = setting.readback == ReadbackRole::VERDICT;
    EXPECT_EQ(readback_matches(written, read), !(verdict && differs)) << setting.key << " " << member.name;
    if (differs) {
        // Guards the index below; in a helper it leaves just this function, and the calling loop
        // goes on.
        ASSERT_EQ(differences.size(), 1U) << setting.key;
        EXPECT_EQ(differences[0],
                  std::string(setting.label) + ": wrote " + setting.member_in(written).text + ", read " + member.text);
    } else {
        EXPECT_TRUE(differences.empty()) << setting.key;
    }
}

TEST(SettingsTable, EveryMemberOfEveryRowRoundTripsThroughMessageFileAndTexts) {
    const MsgConfig base = base_record();
    for (std::size_t i = 0; i < SETTING_COUNT; ++i) {
        const SettingRow& setting = settings_table()[i];
        for (const SettingMember& member : setting.members) {
            SCOPED_TRACE(std::string(setting.key) + ": " + std::string(member.name));
            MsgConfig record = base;
            setting.store(record, member.value);
            EXPECT_EQ(setting.value_in(record), member.value);
            // Compares addresses: the row hands out the entry of its own member list, not a copy.
            EXPECT_EQ(&setting.member_in(record), &member);
            expect_other_rows_unchanged(i, base, record);

            const auto payload = encoded(record);
            // The offset stated by the row must agree with its index, so moving a row in the table
            // without moving its byte fails here.
            EXPECT_EQ(setting.payload_offset, FIRST_SETTING_OFFSET + i);
            EXPECT_EQ(payload.at(FIRST_SETTING_OFFSET + i), member.value);
            EXPECT_EQ(decoded(payload), record);

            const std::string file = write_config_file(record);
            EXPECT_NE(file.find(std::string(setting.key) + ": "), std::string::npos);
            EXPECT_EQ(read_config_file(file, "row.yaml"), record);

            expect_readback_notices(setting, member, base, record);
        }
    }
}

TEST(SettingsTable, RowsTellTheirKeysLabelsAndMembersApart) {
    std::set<std::string_view> keys;
    std::set<std::string_view> labels;
    for (const SettingRow& setting : settings_table()) {
        EXPECT_TRUE(keys.insert(setting.key).second) << setting.key;
        EXPECT_TRUE(labels.insert(setting.label).second) << setting.label;
        ASSERT_FALSE(setting.members.empty()) << setting.key;
        std::set<std::string> texts;
        for (std::size_t m = 0; m < setting.members.size(); ++m) {
            const SettingMember& member = setting.members[m];
            // A picker shows the texts only: two alike could not be told apart.
            EXPECT_TRUE(texts.insert(member.text).second) << setting.key << " shows '" << member.text << "' twice";
            // Lookups go by name and by value, so a repeated name or value would make one of them
            // return another member than the one asked for.
            EXPECT_EQ(setting.member_named(member.name), &member);
            EXPECT_EQ(setting.member_valued(member.value), &member);
            // Strictly rising values leave no room for duplicates, even between members far apart.
            if (m > 0) {
                EXPECT_LT(setting.members[m - 1].value, member.value) << setting.key;
            }
        }
        EXPECT_EQ(setting.member_named(""), nullptr);
        // No row has a member of value 0xFF, and the refusal test further down builds on that.
        EXPECT_EQ(setting.member_valued(0xFF), nullptr);
    }
}

// Code that names one setting by its field finds that field's row: the first,
// one between and the last.
TEST(SettingsTable, AFieldFindsItsOwnRow) {
    EXPECT_EQ(setting_of<&MsgConfig::control_motor_type>().key, "control_motor_type");
    EXPECT_EQ(setting_of<&MsgConfig::control_fuse_setting>().key, "control_fuse_setting");
    EXPECT_EQ(setting_of<&MsgConfig::control_pwm_in_polarity>().key, "control_pwm_in_polarity");
    // The address shows that the table's own row comes back. Counting from 0, the rows run motor
    // type, input, temperature, fuse, BLDC 1, BLDC 2.
    EXPECT_EQ(&setting_of<&MsgConfig::control_bldc_2_setting>(), &settings_table()[5]);
}

// Names are matched exactly: the file refuses a name in another case or with
// a space, and a member of another setting.
TEST(SettingsTable, MemberNamesMatchExactly) {
    const SettingRow& motor_type = settings_table()[0];
    // The checks below name members of this row, so the test stops if another row has moved to the
    // front.
    ASSERT_EQ(motor_type.key, "control_motor_type");
    ASSERT_NE(motor_type.member_named("BLDC"), nullptr);
    EXPECT_EQ(motor_type.member_named("BLDC")->value, value_of(ControlMotorType::BLDC));
    EXPECT_EQ(motor_type.member_named("DC")->value, value_of(ControlMotorType::DC));
    for (const char* name : {"", "bldc", "BLDC ", "AMPS_6_0"}) {
        EXPECT_EQ(motor_type.member_named(name), nullptr) << '"' << name << '"';
    }
}

TEST(SettingsTable, AByteOfNoMemberIsRefusedNamingItsEnumeration) {
    const auto payload = encoded(base_record());
    for (std::size_t i = 0; i < SETTING_COUNT; ++i) {
        const SettingRow& setting = settings_table()[i];
        auto bad = payload;
        bad.at(FIRST_SETTING_OFFSET + i) = 0xFF;
        try {
            (void)decoded(bad);
            ADD_FAILURE() << setting.key << " took 255";
        } catch (const InvalidValueError& error) {
            EXPECT_EQ(std::string(error.what()), "255 is not a valid " + std::string(setting.enumeration));
        }
        // Storing is checked apart from parsing: it refuses the value by itself and leaves the
        // record as it was.
        MsgConfig forced = base_record();
        EXPECT_THROW(setting.store(forced, 0xFF), InvalidValueError) << setting.key;
        EXPECT_EQ(forced, base_record()) << setting.key;
        // A payload that ends just before the setting's byte.
        bad.resize(FIRST_SETTING_OFFSET + i);
        // The cut drops the bad byte as well, and what remains is valid, so the missing byte is
        // the cause: row 0 is left with 4 bytes, row 7 with 11.
        EXPECT_THROW((void)decoded(bad), OutOfRangeError) << setting.key;
    }
}

std::string lower_case(std::string_view text) {
    std::string lower(text);
    // The lambda takes an unsigned char because tolower is undefined for a negative char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

TEST(SettingsTable, AFileMemberNameInTheWrongCaseSuggestsTheRowsOwnMember) {
    const std::string base_file = write_config_file(base_record());
    for (const SettingRow& setting : settings_table()) {
        // The last member rather than the first, so a suggestion that fell back on the start of
        // the list would fail for a row with several members.
        const SettingMember& member = setting.members.back();
        const std::string line = std::string(setting.key) + ": ";
        std::string file = base_file;
        const auto at = file.find(line);
        ASSERT_NE(at, std::string::npos) << setting.key;
        // The newline stays outside the replaced range, so the following lines of the file are
        // untouched.
        const auto end = file.find('\n', at);
        // The name gets a stray x as well as lower case, as BLDC would become xbldc, so ignoring
        // case alone would not find the suggestion.
        file.replace(at, end - at, line + "x" + lower_case(member.name));
        try {
            (void)read_config_file(file, "case.yaml");
            ADD_FAILURE() << setting.key;
        } catch (const ConfigFileError& error) {
            const std::string& problem = error.problem();
            EXPECT_NE(problem.find("is not a member of " + std::string(setting.enumeration)), std::string::npos)
                << problem;
            EXPECT_NE(problem.find("did you mean " + std::string(member.name) + "?"), std::string::npos) << problem;
        }
    }
}

}  // namespace
}  // namespace halvex::protocol
