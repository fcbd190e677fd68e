// halvexctl: the command-line program beside the window. Results go to
// standard output, progress and log lines to standard error in the window's
// console format.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QLoggingCategory>

#include "can/bus/worker_thread.hpp"
#include "can/drivers/adapter_drivers.hpp"
#include "console/configuration_archive.hpp"
#include "console/logger.hpp"
#include "core/console_text.hpp"
#include "core/process_end.hpp"
#include "core/standard_streams.hpp"
#include "core/version.hpp"
#include "ctl_help.hpp"
#include "ctl_interruption.hpp"
#include "ctl_options.hpp"
#include "ctl_output.hpp"
#include "ctl_ports.hpp"

namespace {

// UTF-8 on Windows, where the narrow argv is in the ANSI code page; the
// system's own bytes elsewhere, so that any file name there passes unchanged.
std::vector<std::string> program_arguments(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    std::vector<std::string> arguments;
    const QStringList all = QCoreApplication::arguments();
    for (qsizetype i = 1; i < all.size(); ++i) {
        arguments.push_back(all[i].toStdString());
    }
    return arguments;
#else
    return {argv + 1, argv + argc};
#endif
}

// The window's data folder: halvexctl keeps what it reads with what the
// window keeps.
constexpr const char* KEPT_DATA_FOLDER = "halvex";

// The command's exit status; usage errors, --help and --version included.
int run_command(int argc, char** argv, const std::shared_ptr<spdlog::logger>& logger) {
    using namespace halvex::ctl;
    CtlOptions options;
    try {
        options = parse_ctl_options(program_arguments(argc, argv));
    } catch (const UsageError& error) {
        std::cerr << "halvexctl: " << error.what() << "\nTry 'halvexctl --help'.\n";
        return EXIT_USAGE;
    }
    if (options.command == Command::HELP) {
        std::cout << ctl_help_for(options);
        return EXIT_DONE;
    }
    if (options.command == Command::VERSION) {
        std::cout << "halvexctl " << halvex::VERSION << '\n';
        return EXIT_DONE;
    }
    halvex::can::register_adapter_drivers();
    const auto level = halvex::console::log_level_from_environment(
        [&logger](const std::string& text) { HALVEX_LOG_WARNING(logger, "{}", text); });
    logger->set_level(options.quiet ? std::max(level, spdlog::level::warn) : level);
    CtlEnvironment environment{logger, std::cout};
    // Beside the window's, so that a technician finds every configuration
    // read from a controller in one place.
    environment.kept_configurations = halvex::console::default_configuration_directory(KEPT_DATA_FOLDER);
    return run_interruptible_command(options, environment);
}

}  // namespace

int main(int argc, char** argv) {
    // Standard output closed would hand descriptor 1 to the adapter's port,
    // and the configuration text would go there.
    halvex::reopen_closed_standard_streams();
    // A reader that went away fails the command; it does not kill it before
    // the adapter is closed.
    halvex::ignore_closed_pipes();
    const halvex::StandardStreams standard_streams;
    // The SLCAN driver runs its port on a thread with a Qt event loop, which
    // needs the application object; the program's own loop never runs.
    QCoreApplication application(argc, argv);
    // A plugin whose vendor library is missing says so in Qt's own words on
    // every listing; `ports` reports it once in ours.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.canbus.plugins.*=false"));
    auto logger = halvex::console::Logger(halvex::ctl::CTL_LOGGER_NAME, stderr).get_logger();
    const int command_status = run_command(argc, argv, logger);
    const int status = halvex::ctl::status_after_output(command_status, halvex::ctl::noted_write_progress(), logger);
    // An adapter whose opening never returned leaves its thread inside the
    // system's open call: the exit code must not wait for it or race with it.
    if (halvex::can::threads_left_behind() > 0) {
        std::cout.flush();
        halvex::end_process_at_once(status);
    }
    return status;
}
