#include "jobs/commands.hpp"

#include "jobs/registry.hpp"

namespace quorvane_lib::jobs::commands {

void wire(command::Registry& registry) {
    using command::Answer;
    using command::Call;
    // Cancelling sends no "jobs-changed": the page sees the effect when the job ends.
    registry.add("jobs_cancel", [](const Call& call) -> Answer {
        call.app().state<Jobs>().cancel();
        return nlohmann::ordered_json(nullptr);
    });
    registry.add("jobs_dismiss", [](const Call& call) -> Answer {
        call.app().state<Jobs>().clear_last(call.app());
        return nlohmann::ordered_json(nullptr);
    });
    registry.add("jobs_snapshot", [](const Call& call) -> Answer {
        return command::Payload::written(call.app().state<Jobs>().snapshot_json());
    });
}

}  // namespace quorvane_lib::jobs::commands
