// SPDX-License-Identifier: MIT
// A console reporter that also keeps each benchmark's time, for the ratios a bench prints after
// its run: the median of its repetitions, else the time of its single run (Find, in seconds, by
// the name it was registered under with its argument, "BM_ChoiceStep/32"); and, by the bare
// name, the median alone in the benchmark's own time unit (milliseconds).
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

class CMedianReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so that a saved run reads as plain text.
  CMedianReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) {
        continue;
      }
      const double seconds =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) {
        name += "/" + run.run_name.args;
      }
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians[name] = seconds;
        milliseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
      } else if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        single[name] = seconds;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The benchmark's time in seconds; false when it did not run.
  bool Find(const std::string& name, double& seconds) const {
    for (const auto* table : {&medians, &single}) {
      const auto found = table->find(name);
      if (found != table->end()) {
        seconds = found->second;
        return true;
      }
    }
    return false;
  }

  std::map<std::string, double> milliseconds;

 private:
  std::map<std::string, double> medians;
  std::map<std::string, double> single;
};
