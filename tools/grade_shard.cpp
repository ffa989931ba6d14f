/*
 * Works out which part K of N this process makes from the environment of a batch system, and names
 * the parts absent from a merge. grade_shard_auto asks for Slurm first, then JOB_COMPLETION_INDEX,
 * then CI_NODE_INDEX, and checks the result against the count given. The helpers return false both
 * for an unset variable and for a bad one, and only error tells these apart, so it must be empty
 * before they are called.
 */
#include "tools/grade_shard.h"

#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

// A variable that holds a whole number of decimal digits; false when it is
// not set, error set when it is set to anything else.
bool number(const char* name, long long& value, std::string& error) {
    const char* text = std::getenv(name);
    if (!text)
        return false;
    std::string digits = text;
    // A variable set to nothing is an error, not an unset one, and signs or spaces are refused.
    // Twelve digits at most keep the value, and the sums made with it, well within a long long.
    if (digits.empty() || digits.size() > 12 || digits.find_first_not_of("0123456789") != std::string::npos) {
        error = std::string(name) + " is '" + digits + "', not a number";
        return false;
    }
    value = std::atoll(text);
    return true;
}

// False with error still empty means just that SLURM_ARRAY_TASK_ID is not set, which lets the
// caller try the next system.
bool slurm(size_t& k, size_t& n, std::string& error) {
    long long id = 0, least = 0, count = 0, most = 0, step = 1;
    if (!number("SLURM_ARRAY_TASK_ID", id, error))
        return false;
    if (!number("SLURM_ARRAY_TASK_MIN", least, error)) {
        if (error.empty())
            error = "SLURM_ARRAY_TASK_ID is set but SLURM_ARRAY_TASK_MIN is not";
        return false;
    }
    // The step may be missing and is then 1; only a malformed one ends the search.
    if (!number("SLURM_ARRAY_TASK_STEP", step, error) && !error.empty())
        return false;
    // The step is a divisor below, so 0 must not get through.
    if (step < 1)
        step = 1;
    bool has_count = number("SLURM_ARRAY_TASK_COUNT", count, error);
    if (!error.empty())
        return false;
    if (!has_count) {
        if (!number("SLURM_ARRAY_TASK_MAX", most, error)) {
            if (error.empty())
                error = "neither SLURM_ARRAY_TASK_COUNT nor SLURM_ARRAY_TASK_MAX is set";
            return false;
        }
        // Tasks from 1 to 10 in steps of 3 are 1, 4, 7 and 10: (10 - 1) / 3 + 1 = 4. A count of 0
        // makes the next check refuse any id.
        count = most < least ? 0 : (most - least) / step + 1;
    }
    // In that array task 7 is part (7 - 1) / 3 + 1 = 3 of 4, while task 5 is refused because it
    // lies between two steps.
    if (id < least || (id - least) % step != 0 || (id - least) / step >= count) {
        error = "task " + std::to_string(id) + " is not one of an array of " + std::to_string(count) + " tasks from " +
                std::to_string(least) + " in steps of " + std::to_string(step) +
                "; an array with gaps needs --shard K/N";
        return false;
    }
    k = static_cast<size_t>((id - least) / step + 1);
    n = static_cast<size_t>(count);
    return true;
}

}  // namespace

bool grade_shard_auto(size_t count, size_t& k, size_t& n, std::string& error) {
    error.clear();
    bool found = slurm(k, n, error);
    if (!error.empty())
        return false;
    long long index = 0, total = 0;
    if (!found && number("JOB_COMPLETION_INDEX", index, error)) {
        if (count == 0) {
            error = "JOB_COMPLETION_INDEX is set: give the Job's completions as --shard-count N";
            return false;
        }
        // This index starts at 0 and K at 1. An index equal to count gives K = N + 1, which the
        // range check at the end refuses.
        k = static_cast<size_t>(index) + 1;
        n = count;
        // Without the test of error, a malformed JOB_COMPLETION_INDEX would be passed over in
        // favour of this variable.
        found = true;
    } else if (!found && error.empty() && number("CI_NODE_INDEX", index, error)) {
        if (!number("CI_NODE_TOTAL", total, error)) {
            if (error.empty())
                error = "CI_NODE_INDEX is set but CI_NODE_TOTAL is not";
            return false;
        }
        k = static_cast<size_t>(index);
        n = static_cast<size_t>(total);
        found = true;
    }
    if (!error.empty())
        return false;
    if (!found) {
        error =
            "no batch system tells the part: none of SLURM_ARRAY_TASK_ID, JOB_COMPLETION_INDEX and "
            "CI_NODE_INDEX is set (a GitHub matrix passes --shard K/N itself)";
        return false;
    }
    if (count > 0 && count != n) {
        error =
            "--shard-count " + std::to_string(count) + ", but the batch system tells " + std::to_string(n) + " parts";
        return false;
    }
    if (k < 1 || k > n) {
        error = "the batch system tells part " + std::to_string(k) + " of " + std::to_string(n);
        return false;
    }
    return true;
}

std::string grade_shards_missing(const std::vector<GradeBook>& parts) {
    size_t n = 0;
    std::set<size_t> seen;
    for (const GradeBook& part : parts) {
        size_t k = 0, of = 0;
        char tail = 0;
        // The %c matches only if something follows N, so "2/4" reads two values and is taken,
        // while "2/4x" reads three and is refused.
        if (std::sscanf(part.shard.c_str(), "%zu/%zu%c", &k, &of, &tail) != 2 || (n != 0 && of != n))
            return "";
        n = of;
        // A set, so a shard merged twice counts once.
        seen.insert(k);
    }
    std::vector<std::string> absent;
    for (size_t k = 1; k <= n; k++)
        if (!seen.count(k))
            absent.push_back(std::to_string(k) + "/" + std::to_string(n));
    if (absent.empty())
        return "";
    std::string text = absent.size() == 1 ? "shard " : "shards ";
    // Three absent parts read "1/5, 2/5 and 4/5": the last gets " and ", those between get a
    // comma.
    for (size_t i = 0; i < absent.size(); i++)
        text += (i == 0 ? "" : i + 1 == absent.size() ? " and " : ", ") + absent[i];
    return text + (absent.size() == 1 ? " was" : " were") + " not merged";
}
