/*
 * Pins the texts that the pickers offer: each picker's label with its choices in order, and the
 * texts of single fuse and temperature settings. The first test looks a picker up by its index and
 * compares the whole list of choices, so an added, missing or reordered choice fails.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controls/display_tables.hpp"
#include "protocol/record/display_texts.hpp"

namespace halvex::app {
namespace {

using protocol::ControlFuseSetting;
using protocol::ControlTemperaturePreset;
using protocol::fuse_text;
using protocol::temperature_text;

TEST(PickerTexts, EveryPickerHasItsLabelAndChoicesInOrder) {
    struct Case {
        PickerIndex index;
        std::string label;
        std::vector<std::string> choices;
    };
    // The UTF-8 bytes of an en dash.
    const std::string dash = "\xE2\x80\x93";
    // The literals break off before the F because a hex escape takes in every hex digit that
    // follows: "\xB0F" would be one escape, too large for a char.
    const Case cases[] = {
        {MOTOR_TYPE_PICKER, "Motor type:", {"DC", "BLDC"}},
        {CONTROL_INPUT_PICKER, "Control input:", {"GM temp sensor", "0-5V sensor", "PWM Input (20-150Hz)"}},
        {TEMPERATURE_PICKER,
         "Temperature:",
         {"100 ~ 150 [\xC2\xB0"
          "F]",
          "110 ~ 160 [\xC2\xB0"
          "F]",
          "120 ~ 170 [\xC2\xB0"
          "F]",
          "130 ~ 180 [\xC2\xB0"
          "F]",
          "140 ~ 190 [\xC2\xB0"
          "F]",
          "150 ~ 200 [\xC2\xB0"
          "F]",
          "160 ~ 210 [\xC2\xB0"
          "F]"}},
        {FUSE_PICKER,
         "Fuse:",
         {"5 [A]", "10 [A]", "15 [A]", "20 [A]", "25 [A]", "30 [A]", "35 [A]", "40 [A]", "45 [A]", "50 [A]"}},
        {BLDC_1_PICKER, "BLDC 1:", {"Off", "On " + dash + " Normal", "On " + dash + " Inverted"}},
        {BLDC_2_PICKER, "BLDC 2:", {"Off", "On " + dash + " Normal", "On " + dash + " Inverted"}},
        {RELAY_PICKER, "Relay:", {"Disabled", "Drive Positive", "Drive Negative"}},
        {PWM_IN_POLARITY_PICKER, "PWM In Polarity:", {"Normal", "Inverted"}},
    };
    for (const Case& c : cases) {
        const PickerDefinition& definition = picker_definitions()[c.index];
        EXPECT_EQ(definition.label, c.label);
        // The texts gathered so far also count the choices already passed, so the third choice
        // must have the value 2.
        std::vector<std::string> texts;
        for (const PickerChoice& choice : definition.choices) {
            // Every member's byte is its position in these enumerations.
            EXPECT_EQ(choice.value, texts.size()) << c.label << " " << choice.text;
            texts.push_back(choice.text);
        }
        EXPECT_EQ(texts, c.choices) << c.label;
    }
}

// The text does not follow the enumerator's name: AMPS_6_0 shows as 5 [A] and AMPS_50_6 as 50 [A].
TEST(PickerTexts, FuseShowsTheNominalRating) {
    EXPECT_EQ(fuse_text(ControlFuseSetting::AMPS_6_0), "5 [A]");
    EXPECT_EQ(fuse_text(ControlFuseSetting::AMPS_30_1), "30 [A]");
    EXPECT_EQ(fuse_text(ControlFuseSetting::AMPS_50_6), "50 [A]");
    EXPECT_EQ(temperature_text(ControlTemperaturePreset::TEMP_120_170),
              "120 ~ 170 [\xC2\xB0"
              "F]");
}

}  // namespace
}  // namespace halvex::app
