#pragma once

#include <cstdint>
#include <string>

struct App;

// Shows the message of ErrorCode code, with argument for its "%s" and
// detail (when not empty) on a line below, in a modal box captioned
// "wscuttel" with the error icon and an OK button; returns when the user has
// closed it. Before the window exists the window system's own box shows it.
void report_error(App& app, int32_t code, const std::string& argument = std::string(),
                  const std::string& detail = std::string());

// Shows text in a modal box captioned "wscuttel" with the information
// icon; returns when the user has closed it.
void report_message(App& app, const std::string& text);
