// The write command: the controller's status, and on status 0 the read-back
// that verifies every setting and every curve point.
#include <optional>
#include <string>

#include "core/log.hpp"
#include "ctl_commands_parts.hpp"
#include "ctl_interruption.hpp"
#include "protocol/session/readback_check.hpp"

namespace halvex::ctl {

namespace {

using protocol::MsgConfig;
using protocol::MsgConfigStatus;

// The controller took the write; only its read-back could not be made.
int unverified(const CtlEnvironment& environment, const char* reason) {
    HALVEX_LOG_WARNING(environment.logger, "{}", protocol::unverified_write_text(reason));
    return EXIT_UNVERIFIED;
}

// After STATUS_OK: every field and every point must come back as written. A
// read-back with another status compares nothing: its status decides.
int verify_write(CtlLink& link, Run& run, const MsgConfig& written) {
    const std::optional<MsgConfig> read_back = link.session().read_config_data();
    if (!read_back && link.lost()) {
        (void)link_lost(run.environment);
        return unverified(run.environment, "the link was lost");
    }
    if (!read_back) {
        HALVEX_LOG_ERROR(run.environment.logger, "Write failed: no response during verification");
        link.session().report_heard_nodes();
        return unverified(run.environment, "the controller did not answer the read-back");
    }
    run.found.add("read_back", config_json(*read_back));
    const int differ = report_differences(written, *read_back, run);
    const std::optional<std::string> problem = protocol::readback_status_problem(*read_back);
    if (differ == EXIT_DONE && !problem) {
        HALVEX_LOG_INFO(run.environment.logger, "Configuration written and verified successfully");
        return EXIT_DONE;
    }
    HALVEX_LOG_ERROR(run.environment.logger, "Write failed: verification mismatch");
    if (problem) {
        HALVEX_LOG_ERROR(run.environment.logger, "{}", *problem);
        return read_back->config_status == MsgConfigStatus::STATUS_BUSY ? EXIT_BUSY : EXIT_REFUSED;
    }
    return EXIT_DIFFERENT;
}

// The controller's status, and on STATUS_OK the read-back's verdict.
int judge_write(CtlLink& link, Run& run, const MsgConfig& wanted, const std::optional<std::uint8_t>& status) {
    if (link.lost()) {
        return link_lost(run.environment);
    }
    if (status == protocol::value_of(MsgConfigStatus::STATUS_OK)) {
        note_write_progress(WriteProgress::ACCEPTED_UNVERIFIED);
        return verify_write(link, run, wanted);
    }
    switch (link.session().finish_write(status, wanted)) {
        case protocol::WriteOutcome::NO_STATUS:
            return EXIT_NO_ANSWER;
        case protocol::WriteOutcome::DEVICE_BUSY:
            return EXIT_BUSY;
        default:
            return EXIT_REFUSED;
    }
}

}  // namespace

// "accepted": the controller answered the write with status 0; "verified":
// and the read-back came back as written.
int write_command(Run& run) {
    const Target target = choose_target(run.options, run.environment);
    const MsgConfig& wanted = *run.wanted;
    CtlLink link(run.environment.logger, run.options.timeout_s);
    if (!link.open(target.interface, target.channel)) {
        return EXIT_NOT_OPENED;
    }
    set_up_session(link, run);
    run.found.add("written", config_json(wanted));
    note_write_progress(WriteProgress::SENT_UNANSWERED);
    const std::optional<std::uint8_t> status = link.session().write_config(wanted);
    // Named while the link surely stands: the read-back may lose it.
    if (status) {
        name_controller(link, run);
    }
    const int exit_status = judge_write(link, run, wanted, status);
    const bool accepted = status == protocol::value_of(MsgConfigStatus::STATUS_OK);
    run.found.add_bool("accepted", accepted).add_bool("verified", accepted && exit_status == EXIT_DONE);
    return exit_status;
}

}  // namespace halvex::ctl
