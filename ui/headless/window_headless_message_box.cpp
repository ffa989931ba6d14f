/*
 * Records message boxes and questions instead of showing them, so neither waits for a user. A
 * question takes its answer from a queue, oldest first.
 */
#include "ui/headless/window_headless_message_box.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "ui/headless/window_headless_private.h"

namespace headless_window {

void message_box(Window& window, const std::string& text, const std::string& caption, MessageIcon icon) {
    HeadlessWindow& w = self(window);
    // Must come before the lock: the mutex is not recursive, and what runs here may call back into
    // this window.
    run_during_modal(w);
    std::lock_guard<std::mutex> lock(w.mutex);
    w.message_boxes.push_back({text, caption, icon});
}

}  // namespace headless_window

namespace headless_window {

int32_t ask(Window& window, const std::string& text, const std::string& caption,
            const std::vector<std::string>& buttons, int32_t default_index, int32_t cancel_index) {
    HeadlessWindow& w = self(window);
    run_during_modal(w);
    std::lock_guard<std::mutex> lock(w.mutex);
    // Stands when the queue is empty. With cancel_index 2 and only 0 queued, the first question
    // returns 0 and the next returns 2.
    int32_t answer = cancel_index;
    if (!w.question_answers.empty()) {
        answer = w.question_answers.front();
        w.question_answers.pop_front();
    }
    w.questions.push_back({text, caption, buttons, default_index, cancel_index, answer});
    return answer;
}

}  // namespace headless_window

void window_headless_answer_question(Window& window, int32_t button) {
    HeadlessWindow& w = headless_window::self(window);
    std::lock_guard<std::mutex> lock(w.mutex);
    w.question_answers.push_back(button);
}
