// Pooling the repetition times of a run into ratios, reading and writing the kept ratios and the target
// table, and judging one run against both.
#include "RatioTable.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace ydxbench {

namespace {

// A finite positive number (or 0 when `orZero`) that fills the whole text.
bool ParseNumber(const std::string& text, double* value, bool orZero = false) {
  char* end = nullptr;
  *value = strtod(text.c_str(), &end);
  return !text.empty() && end && *end == '\0' && (*value > 0 || (orZero && *value == 0)) && *value < 1e300;
}

template <typename Row>
const Row* FindPair(const std::vector<Row>& rows, const std::string& ours, const std::string& baseline) {
  for (const Row& row : rows)
    if (row.ours == ours && row.baseline == baseline) return &row;
  return nullptr;
}

std::string Printed(const char* format, double value) {
  char text[32];
  snprintf(text, sizeof text, format, value);
  return text;
}

// The fastest repetition, and how far the upper quartile lies above it (0.1: 10%): the upper quartile
// rather than the slowest, so that one stray repetition does not count.
bool Fastest(const Times& times, const std::string& name, double* fastest, double* spread) {
  auto found = times.seconds.find(name);
  if (found == times.seconds.end() || found->second.empty()) return false;
  std::vector<double> sorted = found->second;
  std::sort(sorted.begin(), sorted.end());
  *fastest = sorted.front();
  // A zero fastest time would make both the spread here and the ratio in PoolRatios divide by
  // zero, so the side counts as not measured instead.
  if (*fastest <= 0) return false;
  // The index (3n)/4 of n sorted times never passes the last one: with 10 repetitions it is 7, and
  // with 1 to 4 repetitions it lands on the slowest.
  double upperQuartile = sorted[(3 * (sorted.size() - 1) + 3) / 4];   // rounded up: the 5th of 6
  *spread = upperQuartile / *fastest - 1;
  return true;
}

// The text's tab-separated fields.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  // Each tab closes one field, and the text after the last tab becomes the final field, so "a\tb"
  // gives {"a", "b"}, a line without a tab gives one field, and a trailing tab gives an empty last
  // field.
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(line.substr(start, tab - start));
  fields.push_back(line.substr(start));
  return fields;
}

}  // namespace

bool MeasuresWallTime(const std::string& timeType) {
  // Substring matches, so a combined type such as "process_time/real_time" counts as wall time,
  // while "process_time" alone does not.
  return timeType.find("real_time") != std::string::npos || timeType.find("manual_time") != std::string::npos;
}

std::string FormatTimes(const Times& times) {
  std::string text;
  for (const auto& entry : times.seconds)
    for (double seconds : entry.second) text += "time\t" + entry.first + "\t" + Printed("%.9g", seconds) + "\n";
  for (const auto& pair : times.pairs) text += "pair\t" + pair.first + "\t" + pair.second + "\n";
  return text;
}

void ParseTimes(const std::string& text, Times* times) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields = Fields(line);
    double seconds = 0;
    // Only lines of exactly three fields, with a name and a value present, are taken, which skips
    // blank lines and foreign text.
    if (fields.size() != 3 || fields[1].empty() || fields[2].empty()) continue;
    // A time that is zero, negative or unreadable matches neither branch, so its line is dropped.
    if (fields[0] == "time" && ParseNumber(fields[2], &seconds))
      times->seconds[fields[1]].push_back(seconds);
    else if (fields[0] == "pair")
      times->pairs.push_back({fields[1], fields[2]});
  }
}

std::vector<RatioRow> PoolRatios(const Times& times) {
  std::vector<RatioRow> rows;
  for (const auto& pair : times.pairs) {
    double ours, baseline, oursSpread, baselineSpread;
    // A pair already in `rows` is skipped, which keeps the first registration's place; for
    // example, sides of 2 ms and 8 ms with spreads 0.03 and 0.02 give a ratio of 0.25 and a spread
    // of 0.05.
    if (FindPair(rows, pair.first, pair.second) || !Fastest(times, pair.first, &ours, &oursSpread) ||
        !Fastest(times, pair.second, &baseline, &baselineSpread))
      continue;
    rows.push_back({pair.first, pair.second, ours / baseline, oursSpread + baselineSpread});
  }
  return rows;
}

std::string FormatRatios(const std::vector<RatioRow>& rows) {
  std::string text;
  for (const RatioRow& row : rows)
    text += row.ours + "\t" + row.baseline + "\t" + Printed("%.6g", row.value) + "\t" + Printed("%.4g", row.spread) + "\n";
  return text;
}

std::vector<RatioRow> ParseRatios(const std::string& text) {
  std::vector<RatioRow> rows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    size_t first = line.find('\t');
    // Both names must be non-empty, so a line whose first or second field is empty is dropped.
    if (first == std::string::npos || first == 0) continue;
    size_t second = line.find('\t', first + 1);
    if (second == std::string::npos || second == first + 1) continue;
    size_t third = line.find('\t', second + 1);
    RatioRow row{line.substr(0, first), line.substr(first + 1, second - first - 1), 0};
    if (!ParseNumber(line.substr(second + 1, third - second - 1), &row.value)) continue;   // to the end without a spread
    // A spread that is present but unreadable or negative drops the whole row, while a spread of 0
    // is kept.
    if (third == std::string::npos || ParseNumber(line.substr(third + 1), &row.spread, true)) rows.push_back(row);
  }
  return rows;
}

bool ParseTargets(const std::string& text, std::vector<Target>* targets, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); number++) {
    // `find` gives npos when there is no '#', and `substr` then keeps the whole line.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string ours, baseline, limit, noise, extra;
    if (!(words >> ours)) continue;   // blank or comment only
    Target target{ours, "", 0};
    // True only when all four words were read; without a noise word the stream has failed, so the
    // check for a fifth word also fails and does not reject the line.
    bool hasNoise = static_cast<bool>(words >> baseline >> limit >> noise);
    // The limit must be positive, while the noise band may be 0.
    if (baseline.empty() || limit.empty() || (words >> extra) || !ParseNumber(limit, &target.limit) ||
        (hasNoise && !ParseNumber(noise, &target.noise, true))) {
      *error = "line " + std::to_string(number) + ": expected 'ours baseline limit [noise]'";
      return false;
    }
    target.baseline = baseline;
    targets->push_back(target);
  }
  return true;
}

std::vector<Verdict> Judge(const std::vector<RatioRow>& now, const std::vector<RatioRow>& last,
                           const std::vector<Target>& targets, double tolerance) {
  std::vector<Verdict> verdicts;
  for (const RatioRow& row : now) {
    // A pair that appears twice in `now` yields one verdict, taken from its first row.
    if (FindPair(verdicts, row.ours, row.baseline)) continue;   // a pair registered twice counts once
    Verdict verdict;
    verdict.ours = row.ours;
    verdict.baseline = row.baseline;
    verdict.measured = true;
    verdict.now = row.value;
    const Target* target = FindPair(targets, row.ours, row.baseline);
    if (const RatioRow* before = FindPair(last, row.ours, row.baseline)) {
      verdict.hasLast = true;
      verdict.last = before->value;
      // For example, a tolerance of 0.05, spreads of 0.03 and 0.02 and a noise band of 0.10 allow
      // 0.20, so a last ratio of 0.50 is worsened only above 0.60.
      verdict.allowed = tolerance + row.spread + before->spread + (target ? target->noise : 0);
      verdict.worsened = row.value > before->value * (1 + verdict.allowed);
    }
    if (target) {
      verdict.hasTarget = true;
      verdict.target = target->limit;
      // A ratio exactly equal to its limit meets the target.
      verdict.missed = row.value > target->limit;
    }
    verdicts.push_back(verdict);
  }
  // Targets whose pair was not measured now keep measured false, so Report shows "-" for them and
  // flags them NOT MEASURED.
  for (const Target& target : targets) {
    if (FindPair(verdicts, target.ours, target.baseline)) continue;
    Verdict verdict;
    verdict.ours = target.ours;
    verdict.baseline = target.baseline;
    verdict.hasTarget = true;
    verdict.target = target.limit;
    verdict.missed = true;   // a renamed or failed benchmark must not drop out of sight
    verdicts.push_back(verdict);
  }
  return verdicts;
}

std::string Report(const std::vector<Verdict>& verdicts, double tolerance) {
  std::string text;
  char line[512];
  snprintf(line, sizeof line, "%-90s %8s %8s %8s %8s %9s  %s\n", "ratio (ours / baseline)", "last", "now", "change",
           "allowed", "target", "flags");
  text += line;
  int flagged = 0;
  for (const Verdict& v : verdicts) {
    std::string name = v.ours + " / " + v.baseline;
    std::string last = v.hasLast ? Printed("%.3f", v.last) : "-";
    std::string now = v.measured ? Printed("%.3f", v.now) : "-";
    bool compared = v.measured && v.hasLast;
    // Only with both runs present: a last ratio of 0.50 and 0.55 now print "+10.0%".
    std::string change = compared ? Printed("%+.1f%%", (v.now / v.last - 1) * 100) : "";
    std::string allowed = compared ? Printed("+%.0f%%", v.allowed * 100) : "";
    std::string target = v.hasTarget ? Printed("<= %.2f", v.target) : "";
    std::string flags;
    if (v.worsened) flags += "WORSE beyond the allowed change";
    // Both flags can appear on one line, joined by a comma.
    if (v.missed) flags += std::string(flags.empty() ? "" : ", ") + (v.measured ? "MISSED" : "NOT MEASURED");
    // Counts verdicts, not flags: a ratio that is both worsened and missed adds one.
    if (!flags.empty()) flagged++;
    snprintf(line, sizeof line, "%-90s %8s %8s %8s %8s %9s  %s\n", name.c_str(), last.c_str(), now.c_str(),
             change.c_str(), allowed.c_str(), target.c_str(), flags.c_str());
    text += line;
  }
  snprintf(line, sizeof line,
           "Allowed change: %.0f%% plus the spread of the repetitions in both runs and the ratio's noise band.\n",
           tolerance * 100);
  text += line;
  // The count is out of every verdict, including targets that were not measured.
  text += flagged ? std::to_string(flagged) + " of " + std::to_string(verdicts.size()) + " ratios flagged.\n"
                  : "No ratio flagged.\n";
  return text;
}

}  // namespace ydxbench
