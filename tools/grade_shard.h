#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/grade_report.h"

// --shard auto: K and N of the part this grade makes, from the variables of
// the batch system that started it:
//   Slurm array jobs:        SLURM_ARRAY_TASK_ID with SLURM_ARRAY_TASK_MIN
//                            and SLURM_ARRAY_TASK_COUNT (or _MAX), and
//                            SLURM_ARRAY_TASK_STEP when the array has one
//   Kubernetes indexed Jobs: JOB_COMPLETION_INDEX (from 0), N from count
//   GitLab CI parallel jobs: CI_NODE_INDEX (from 1) and CI_NODE_TOTAL
// count is --shard-count, 0 when not given; given with another system, it
// must agree with that system's N. Returns false with error set when none
// of them is there or what they say does not make a part.
bool grade_shard_auto(size_t count, size_t& k, size_t& n, std::string& error);

// What the parts' shards tell of the missing runs: "shards 2/4 and 4/4 were
// not merged"; "" when the parts do not name shards of one N.
std::string grade_shards_missing(const std::vector<GradeBook>& parts);
