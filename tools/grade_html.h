#pragma once

#include <string>

#include "tools/grade_report.h"

// The class report: one self-contained HTML page (no scripts, nothing
// fetched: a policy in the page forbids it) with a row per submission and a
// cell per case (pass or fail, points, score, the reason, the picture of
// the run's trail where the book has one), per case the pass rate, the
// score's least, median and largest, the median time and the commonest
// failure, a histogram of the total points, and the submissions whose runs
// sent the same requests on every case ("identical runs").
std::string grade_html(const GradeBook& book);
