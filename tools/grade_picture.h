#pragma once

#include <string>

// The picture of a graded run for the class report: its recording as
// scuttel render --recording --trail draws it after the last request, a PNG
// in base64. "" when the recording cannot be read or played.
std::string grade_picture(const std::string& recording_path);

// bytes in base64 (RFC 4648, with padding).
std::string grade_base64(const std::string& bytes);
