// The halvex-sim command line, and the program run as a separate process:
// it prints the port, provides the ttyACM link and cleans up on SIGTERM.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "core/errors.hpp"
#include "sim/raw_slcan_client.hpp"
#include "sim_options.hpp"

namespace halvex::sim {
namespace {

TEST(CommandLine, DefaultsAreAPlainAdapterAndAWellBehavedController) {
    const Options options = parse_command_line({});
    EXPECT_EQ(options.adapter.ack, AckStyle::CR);
    EXPECT_FALSE(options.adapter.timestamps);
    EXPECT_EQ(options.answer_transport, AnswerTransport::BAM);
    EXPECT_EQ(options.fault, Fault::NONE);
}

TEST(CommandLine, OptionsSetWhatTheyName) {
    const Options options = parse_command_line({"--ack", "crz", "--timestamps", "--transport", "rtscts", "--mode",
                                                "flood", "--flood-rate", "50", "--unplug-delay", "250"});
    EXPECT_EQ(options.adapter.ack, AckStyle::CR_WITH_Z);
    EXPECT_TRUE(options.adapter.timestamps);
    EXPECT_EQ(options.answer_transport, AnswerTransport::RTS_CTS);
    EXPECT_EQ(options.fault, Fault::FLOOD);
    EXPECT_EQ(options.flood_rate_hz, 50.0);
    EXPECT_EQ(options.unplug_delay, std::chrono::milliseconds(250));
}

TEST(CommandLine, EveryModeNameRoundTrips) {
    for (const Fault fault : {Fault::NONE,
                              Fault::SILENT,
                              Fault::BUSY,
                              Fault::READ_EINVAL,
                              Fault::BAD_MOTOR,
                              Fault::SHORT_ANSWER,
                              Fault::FUSE_MISMATCH,
                              Fault::RELAY_MISMATCH,
                              Fault::WRITE_STATUS_7,
                              Fault::WRITE_EINVAL,
                              Fault::UNPLUG_AFTER_REQUEST,
                              Fault::UNPLUG_AFTER_DELAY,
                              Fault::FLOOD,
                              Fault::COMPETITOR,
                              Fault::SHORT_PACKET,
                              Fault::REPEATED_PACKET,
                              Fault::REFUSE_BITRATE,
                              Fault::REFUSE_OPEN,
                              Fault::WRITE_BUSY,
                              Fault::NO_READBACK,
                              Fault::WRITE_UNANSWERED}) {
        // fault_name and the parser must agree on each name. The list is written out by hand, so a
        // new Fault is covered once it is added above.
        EXPECT_EQ(parse_command_line({"--mode", fault_name(fault)}).fault, fault) << fault_name(fault);
    }
}

TEST(CommandLine, RejectsWhatItDoesNotKnow) {
    // Besides unknown words, the rows cover an option with its value missing and numbers out of
    // range. The delay of 120 digits fits no integer type and must still end in InvalidValueError,
    // not in another exception from the conversion.
    const std::vector<std::vector<std::string>> bad{{"--mode", "noisy"},
                                                    {"--ack"},
                                                    {"--ack", "lf"},
                                                    {"--transport", "udp"},
                                                    {"--flood-rate", "0"},
                                                    {"--flood-rate", "x"},
                                                    {"--verbose"},
                                                    {"--unplug-delay", "-5"},
                                                    {"--unplug-delay", "86400001"},
                                                    {"--unplug-delay", std::string(120, '5')}};
    for (const auto& arguments : bad) {
        EXPECT_THROW((void)parse_command_line(arguments), InvalidValueError) << arguments.front();
    }
}

// Runs the program with its standard output on a pipe.
struct Child {
    // The caller has both to release: the process with wait_for_exit, so that no zombie remains,
    // and the stream with fclose.
    pid_t pid = -1;
    FILE* output = nullptr;
};

Child spawn(const std::vector<std::string>& arguments) {
    int pipe_ends[2];
    EXPECT_EQ(pipe(pipe_ends), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        // From here to execv the code runs in the child. Its standard output becomes the write end
        // of the pipe, so what it prints reaches the parent.
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[0]);
        // execv asks for pointers to non-const characters but does not change them. They point
        // into arguments, which stays alive until the new program takes over.
        std::vector<char*> argv{const_cast<char*>(HALVEX_SIM_PATH)};
        for (const auto& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(HALVEX_SIM_PATH, argv.data());
        // Reached just when execv fails. _exit leaves out the exit handlers and buffered output
        // copied from the test program, and 127 differs from the statuses the tests expect.
        _exit(127);
    }
    // The parent must drop its copy of the write end, or a read would wait for ever after a child
    // that died without printing.
    close(pipe_ends[1]);
    return {pid, fdopen(pipe_ends[0], "r")};
}

int wait_for_exit(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A death by signal gives -1, so a simulator killed by SIGTERM's default action does not pass
    // as one that handled it and exited with 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Link directories already in the temporary directory: left by simulators
// that were killed, or made by others running now. Ours is a new one.
std::set<std::filesystem::path> existing_link_dirs() {
    std::set<std::filesystem::path> dirs;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
        if (entry.path().filename().string().rfind("halvex-sim-", 0) == 0) {
            dirs.insert(entry.path());
        }
    }
    return dirs;
}

TEST(Program, PrintsThePortAnswersOnItAndCleansUpOnSigterm) {
    // Taken before the program starts; afterwards its own directory would count as an old one.
    const std::set<std::filesystem::path> before = existing_link_dirs();
    Child child = spawn({"--ack", "crz"});
    char line[256] = {};
    // Waits until the program has printed its port. The checks that follow do not wait again, so
    // terminal and link have to exist by then.
    ASSERT_NE(fgets(line, sizeof line, child.output), nullptr);
    std::string slave(line);
    ASSERT_FALSE(slave.empty());
    slave.pop_back();  // the newline
    ASSERT_TRUE(std::filesystem::exists(slave));

    // The link sits in a directory of its own beside the pseudo-terminal.
    std::filesystem::path link;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
        const auto candidate = entry.path() / "ttyACM-sim";
        // Entries without such a link yield an empty path through this overload instead of
        // throwing.
        std::error_code ignored;
        if (entry.path().filename().string().rfind("halvex-sim-", 0) == 0 && before.count(entry.path()) == 0 &&
            std::filesystem::read_symlink(candidate, ignored) == slave) {
            link = candidate;
        }
    }
    ASSERT_FALSE(link.empty());

    {
        // Goes through the link and not the terminal's own name, so the link is shown to work, and
        // the client's scope ends before the signal is sent.
        testing::RawSlcanClient client(link.string());
        client.open_channel();
        client.write(testing::RawSlcanClient::frame_text(0x18EAFFB0, {0x00, 0xEE, 0x00}));
        EXPECT_TRUE(client.next_frame(0x18EEFF80));
    }
    kill(child.pid, SIGTERM);
    EXPECT_EQ(wait_for_exit(child.pid), 0);
    fclose(child.output);
    // symlink_status looks at the link itself. Following it would report a leftover link as
    // missing once the terminal behind it is gone.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

TEST(Program, ExitsWithStatus2OnABadArgument) {
    Child child = spawn({"--mode", "noisy"});
    // 2 tells a refused argument from a failed start, 127, and from a death by signal, -1.
    EXPECT_EQ(wait_for_exit(child.pid), 2);
    fclose(child.output);
}

}  // namespace
}  // namespace halvex::sim
