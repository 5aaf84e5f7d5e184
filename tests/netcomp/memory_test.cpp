// Running out of memory at any point of a network compiler run: the run comes
// back as the failing step's result, never as an exception.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "netcomp/netcomp.h"
#include "tests/netcomp/allocation_limit.h"
#include "tests/netcomp/kit_runs.h"

namespace {

using namespace kit_runs;
using netcomp::network_status;

// Steps in run order: a run given more memory fails no earlier.
int step_of(network_status status) {
    switch (status) {
    case network_status::files_missing: return 0;
    case network_status::grammar_mismatch: return 1;
    case network_status::output_error: return 2;
    case network_status::ok: return 3;
    }
    return -1;
}

TEST(CompileNetworkMemory, EveryExhaustionPointEndsAsTheFailingStep) {
    sources s = example_sources();
    s["model.cfg"] = model_cfg(exact_tables());
    const std::string kit = build_language_kit("netcomp-memory", s);
    const std::string out = fresh_directory("netcomp-memory-out");
    auto run = [&](long limit) {
        netcomp::network_result result;
        allocation_limit::set(limit);
        try {
            result = netcomp::compile_network(example_grammar, kit, netcomp::network_options{}, out);
        } catch (...) {
            allocation_limit::set(allocation_limit::none);
            ADD_FAILURE() << "exception out of a run limited to " << limit << " allocations";
            return result;
        }
        allocation_limit::set(allocation_limit::none);
        return result;
    };

    // The allocations of a whole run.
    const long plenty = std::numeric_limits<long>::max();
    allocation_limit::set(plenty);
    const netcomp::network_result full = netcomp::compile_network(example_grammar, kit, {}, out);
    const long needed = plenty - allocation_limit::left();
    allocation_limit::set(allocation_limit::none);
    ASSERT_EQ(full.status, network_status::ok);

    const std::string lines[] = {"Files missing", " ! Grammar doesnot fit to pre-learned vocabulary",
                                 " ! Grammar output error"};
    int last_step = 0;
    bool reported = false;
    for (long limit = 0; limit < needed; ++limit) {
        SCOPED_TRACE(limit);
        const netcomp::network_result r = run(limit);
        const int step = step_of(r.status);
        ASSERT_LT(step, 3) << "a run short of memory succeeded";
        EXPECT_GE(step, last_step);
        last_step = step;
        EXPECT_EQ(r.exit_status(), 1);
        EXPECT_TRUE(r.word_list.empty());
        if (r.messages.empty()) {
            // Only before the run starts: the lines themselves could not be made.
            EXPECT_FALSE(reported);
            EXPECT_EQ(r.status, network_status::files_missing);
            continue;
        }
        reported = true;
        EXPECT_EQ(r.messages.back(), lines[step]);
        EXPECT_EQ(r.messages.size(), step == 0 ? 1u : 2u);
    }
    EXPECT_TRUE(reported);
    EXPECT_EQ(last_step, 2);
}

}  // namespace
