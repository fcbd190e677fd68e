// The window on the screens of field laptops: opened by the layout probe on
// an offscreen screen of the given size and scale, every picker, button and
// label keeps at least its preferred height and shows its text whole inside
// the window, the plot's title fits, and no point text covers another, the
// curve or the plot's edge. The Control row wraps only on a window narrower
// than 1280 px. A window whose share of the screen is too low for its
// controls grows into the screen; where the screen itself is too low, the
// window scrolls to controls that keep their height.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QPointF>
#include <QRectF>

#include <gtest/gtest.h>

#include "core/program_dir.hpp"
#include "curve_clearance.hpp"
#include "support/process_id.hpp"

namespace {

struct Screen {
    const char* name;
    int width;
    int height;
    double scale;
    // What the window opens at, in logical pixels; for a window that grows,
    // its share of the screen, which it opens at least at.
    int window_width;
    int window_height;
    // Whether the screen is too low for the controls, so that the window scrolls.
    bool scrolls = false;
    // Whether the window's share of the screen is too low for its controls, so
    // that it grows to what they need (which the fonts decide) within the screen.
    bool grows = false;
};

void PrintTo(const Screen& screen, std::ostream* out) { *out << screen.name; }

struct Control {
    std::string kind;
    int x, y, width, height, hint_width, hint_height;
    bool text_fits;
    std::string text;
};

struct Report {
    int window_width = 0, window_height = 0;
    std::vector<Control> controls;
    bool has_title = false;
    int title_x = 0, title_y = 0, title_width = 0, title_height = 0, needed_width = 0, needed_height = 0;
    QRectF plot;
    std::vector<QPointF> curve_points;
    std::vector<QRectF> point_texts;
    int port_picker_y = 0, start_y = 0, write_y = 0;
    int viewport_width = 0, viewport_height = 0, content_width = 0, content_height = 0;
    bool tabbed_into_view = false;
    int font_families = 0;
};

std::filesystem::path write_screen_config(const Screen& screen) {
    const std::string name = "halvex-screen-" + std::to_string(halvex::testing::current_process_id()) + "-" +
                             std::to_string(screen.width) + ".json";
#ifdef _WIN32
    // The platform argument's parts are separated by colons, so the drive's
    // colon must stay out of it: the file goes into the current directory.
    const std::filesystem::path path = name;
#else
    const auto path = std::filesystem::temp_directory_path() / name;
#endif
    std::ofstream(path) << R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": )" << screen.width
                        << R"(, "height": )" << screen.height
                        << R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    return path;
}

Report parse(std::istream& lines) {
    Report report;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string tag;
        fields >> tag;
        if (tag == "window") {
            fields >> report.window_width >> report.window_height;
        } else if (tag == "control") {
            Control c;
            int fits = 0;
            fields >> c.kind >> c.x >> c.y >> c.width >> c.height >> c.hint_width >> c.hint_height >> fits;
            std::getline(fields >> std::ws, c.text);
            c.text_fits = fits == 1;
            report.controls.push_back(c);
        } else if (tag == "plot" || tag == "pointtext") {
            double x = 0, y = 0, w = 0, h = 0;
            fields >> x >> y >> w >> h;
            (tag == "plot" ? report.plot : report.point_texts.emplace_back()) = QRectF(x, y, w, h);
        } else if (tag == "curvepoint") {
            double x = 0, y = 0;
            fields >> x >> y;
            report.curve_points.emplace_back(x, y);
        } else if (tag == "fonts") {
            fields >> report.font_families;
        } else if (tag == "controlrow") {
            fields >> report.port_picker_y >> report.start_y >> report.write_y;
        } else if (tag == "tabbed") {
            int visible = 0;
            fields >> visible;
            report.tabbed_into_view = visible == 1;
        } else if (tag == "scroll") {
            fields >> report.viewport_width >> report.viewport_height >> report.content_width >> report.content_height;
        } else if (tag == "title") {
            report.has_title = true;
            fields >> report.title_x >> report.title_y >> report.title_width >> report.title_height >>
                report.needed_width >> report.needed_height;
        }
    }
    return report;
}

#ifdef _WIN32
// The offscreen platform on Windows asks the system for no fonts: it reads
// the font files of one directory, and without any it draws every character
// one em wide. HALVEX_PROBE_FONT_DIR names that directory (under Wine, one
// holding the face Wine shows for the system's user-interface font), else
// the system's own fonts are read.
void give_probe_fonts() {
    const char* chosen = std::getenv("HALVEX_PROBE_FONT_DIR");
    const char* windows = std::getenv("WINDIR");
    const std::string fonts =
        chosen != nullptr ? chosen : std::string(windows != nullptr ? windows : "C:\\Windows") + "\\Fonts";
    _putenv_s("QT_QPA_FONTDIR", fonts.c_str());
}

// The probe lies beside this test. Its platform comes from its command line
// and the scale and fonts from the environment it inherits.
std::string probe_command(const std::filesystem::path& config, const Screen& screen) {
    const std::filesystem::path probe = halvex::program_directory() / HALVEX_WINDOW_LAYOUT_PROBE_NAME;
    _putenv_s("QT_SCALE_FACTOR", std::to_string(screen.scale).c_str());
    give_probe_fonts();
    // cmd.exe drops the outermost quotes of the whole line.
    return "\"\"" + probe.string() + "\" -platform offscreen:configfile=" + config.string() + " 2>NUL\"";
}
#define popen _popen
#define pclose _pclose
#else
std::string probe_command(const std::filesystem::path& config, const Screen& screen) {
    std::ostringstream command;
    command << "QT_QPA_PLATFORM=offscreen:configfile=" << config.string() << " QT_SCALE_FACTOR=" << screen.scale << " '"
            << HALVEX_WINDOW_LAYOUT_PROBE_PATH << "' 2>/dev/null";
    return command.str();
}
#endif

Report open_window_on(const Screen& screen) {
    const std::filesystem::path config = write_screen_config(screen);
    std::string output;
    int status = -1;
    if (FILE* probe = popen(probe_command(config, screen).c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, probe)) > 0;) {
            output.append(buffer, n);
        }
        status = pclose(probe);
    }
    std::filesystem::remove(config);
    std::istringstream lines(output);
    Report report = parse(lines);
    if (output.empty()) {
        ADD_FAILURE() << "the window's probe printed nothing (status " << status << ")";
    } else if (report.font_families == 0) {
        // Without a font every text has the same made-up width: no layout is judged.
        ADD_FAILURE() << "the probe's platform found no fonts";
    }
    return report;
}

class SmallScreen : public ::testing::TestWithParam<Screen> {};

TEST_P(SmallScreen, EveryControlKeepsItsHeightAndShowsWholeInsideTheWindow) {
    const Screen& screen = GetParam();
    const Report report = open_window_on(screen);
    if (screen.grows) {
        ASSERT_GE(report.window_width, screen.window_width);
        ASSERT_GT(report.window_height, screen.window_height);
        ASSERT_LE(report.window_width, static_cast<int>(screen.width / screen.scale + 1));
        ASSERT_LE(report.window_height, static_cast<int>(screen.height / screen.scale + 1));
    } else {
        ASSERT_EQ(report.window_width, screen.window_width);
        ASSERT_EQ(report.window_height, screen.window_height);
    }
    ASSERT_GT(report.viewport_height, 0) << "the probe found no scrolling frame";
    // What the window shows, or what it scrolls to when it must.
    const int shown_width = screen.scrolls ? report.content_width : report.window_width;
    const int shown_height = screen.scrolls ? report.content_height : report.window_height;
    if (screen.scrolls) {
        EXPECT_GT(report.content_height, report.viewport_height);
        EXPECT_TRUE(report.tabbed_into_view) << "Tab reaches a picker the window does not scroll to";
    } else {
        EXPECT_EQ(report.content_height, report.viewport_height) << "scrolls on a screen that holds the window";
        EXPECT_EQ(report.content_width, report.viewport_width) << "scrolls on a screen that holds the window";
    }
    // Port picker, eight settings pickers, three buttons, nine labels, the
    // status and the footer.
    ASSERT_GE(report.controls.size(), 23U);
    for (const Control& c : report.controls) {
        SCOPED_TRACE(c.kind + " \"" + c.text + "\"");
        EXPECT_GE(c.height, c.hint_height);
        EXPECT_TRUE(c.text_fits);
        EXPECT_GE(c.x, 0);
        EXPECT_GE(c.y, 0);
        EXPECT_LE(c.x + c.width, shown_width);
        EXPECT_LE(c.y + c.height, shown_height);
        if (c.kind == "button") {
            EXPECT_GE(c.width, c.hint_width);
        }
    }
    ASSERT_TRUE(report.has_title);
    EXPECT_GE(report.title_width, report.needed_width);
    EXPECT_GE(report.title_height, report.needed_height);
    EXPECT_LE(report.title_x + report.title_width, shown_width);
}

TEST_P(SmallScreen, PointTextsKeepClearOfEachOtherTheCurveAndThePlotsEdge) {
    const Report report = open_window_on(GetParam());
    const std::vector<QPointF>& centres = report.curve_points;
    ASSERT_EQ(centres.size(), 5U);
    ASSERT_EQ(report.point_texts.size(), centres.size());
    for (std::size_t i = 0; i < report.point_texts.size(); ++i) {
        SCOPED_TRACE("text of point " + std::to_string(i + 1));
        const QRectF& box = report.point_texts[i];
        EXPECT_TRUE(report.plot.contains(box));
        for (std::size_t j = 0; j < centres.size(); ++j) {
            EXPECT_GT(halvex::app::test::box_to_segment(box, centres[j], centres[j]),
                      halvex::app::test::CIRCLE_RADIUS_PX)
                << "circle " << j;
            if (j + 1 < centres.size()) {
                EXPECT_GT(halvex::app::test::box_to_segment(box, centres[j], centres[j + 1]),
                          halvex::app::test::LINE_HALF_WIDTH_PX)
                    << "segment " << j;
            }
            if (j != i) {
                EXPECT_FALSE(box.intersects(report.point_texts[j])) << "text " << j;
            }
        }
    }
}

// A window of 1280 px and more keeps the Control row on one line; a
// narrower one may wrap it, with the port's label and picker on the first.
TEST_P(SmallScreen, TheControlRowWrapsOnlyBelowFullWidth) {
    const Screen& screen = GetParam();
    const Report report = open_window_on(screen);
    EXPECT_EQ(report.start_y, report.write_y);
    if (report.window_width >= 1280) {
        EXPECT_EQ(report.port_picker_y, report.start_y);
    } else {
        EXPECT_LE(report.port_picker_y, report.start_y);
    }
}

INSTANTIATE_TEST_SUITE_P(FieldLaptops, SmallScreen,
                         ::testing::Values(Screen{"1366x768", 1366, 768, 1.0, 1161, 652},
                                           Screen{"1280x720", 1280, 720, 1.0, 1088, 612},
                                           Screen{"1920x1080_at_150", 1920, 1080, 1.5, 1088, 612},
                                           Screen{"1366x768_at_125", 1366, 768, 1.25, 929, 521, false, true},
                                           Screen{"1366x768_at_150", 1366, 768, 1.5, 911, 512, true},
                                           Screen{"1920x1080", 1920, 1080, 1.0, 1280, 900},
                                           Screen{"1024x768", 1024, 768, 1.0, 870, 652},
                                           Screen{"1024x600", 1024, 600, 1.0, 1024, 600, true}),
                         [](const ::testing::TestParamInfo<Screen>& info) { return std::string(info.param.name); });

}  // namespace
