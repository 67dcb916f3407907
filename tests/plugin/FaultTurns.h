#pragma once

// Two calls in turn into plug-ins that may fault or throw, each call into one of two plug-ins of a kind:
// both are reported, each naming its own call and plug-in; a plug-in that faulted is never entered again,
// and every later call into it raises its first report.

#include <exception>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>

namespace TestSupport {

// The report a call raises, or "" when it works.
inline std::string reportOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& report) {
        return report.what();
    }
    return "";
}

// Turn is the kind's description of one call: which plug-in (`plugin`) and what it does (`action`).
template <class Turn> class FaultTurns {
public:
    template <class Action>
    FaultTurns(const Turn& first, const Turn& second, Action faults,
               const std::function<std::string(const Turn&)>& run)
        : first(first), second(second), firstFaults(first.action == faults),
          secondFaults(second.action == faults), firstReport(run(first)), secondReport(run(second)) {}

    // `label` names a turn's call, `information` a plug-in as its reports do.
    void expectReports(const std::function<std::string(const Turn&)>& label,
                       const std::function<std::string(size_t)>& information) const {
        const auto expect = [&](const std::string& report, const Turn& turn) {
            EXPECT_THAT(report, testing::HasSubstr(label(turn) + "() structured exception"));
            EXPECT_THAT(report, testing::HasSubstr("[Plugin]\n" + information(turn.plugin)));
        };
        expect(firstReport, first);
        if (second.plugin == first.plugin && firstFaults)
            EXPECT_EQ(secondReport, firstReport);
        else
            expect(secondReport, second);
    }

    // What every later call into the plug-in raises: its first fault's report, or "" when none faulted.
    std::string faultOf(size_t plugin) const {
        if (first.plugin == plugin && firstFaults)
            return firstReport;
        if (second.plugin == plugin && secondFaults)
            return secondReport;
        return "";
    }

private:
    Turn first, second;
    bool firstFaults, secondFaults;
    std::string firstReport, secondReport;
};

} // namespace TestSupport
