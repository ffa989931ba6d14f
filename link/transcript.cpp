/*
 * Keeps the latest requests, replies and notes as compact rows and turns a row into readable text
 * only when asked. request adds a row, reply completes the newest one, and fail marks the request
 * the run ended on. Once capacity_ rows are held, each new row pushes out the oldest. first_
 * counts the rows pushed out, so first_ plus an index stays the same for a row as long as it is
 * kept, and long_texts_ is keyed by that sum.
 */
#include "link/transcript.h"

#include <algorithm>
#include <cstring>

namespace {

// Bits of a row's flags, which can combine: a crash with a left turn is 3. LEFT and RIGHT come
// from the sign of one number, so they are never set together.
constexpr uint8_t CRASH = 1, LEFT = 2, RIGHT = 4, HOME = 8;

}  // namespace

// At least one row, since push calls front() on a full rows_, which must not be empty.
Transcript::Transcript(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {}

void Transcript::clear() {
    std::lock_guard<std::mutex> hold(mutex_);
    rows_.clear();
    rows_.shrink_to_fit();
    long_texts_.clear();
    first_ = 0;
    words_ = PlainWords{};
    requests_ = 0;
}

void Transcript::resume(int64_t requests, const PlainWords& words) {
    // clear takes the mutex itself, and a std::mutex cannot be locked twice by one thread, so this
    // comes before the lock.
    clear();
    std::lock_guard<std::mutex> hold(mutex_);
    words_ = words;
    // The next request is numbered one higher: after resume with 40 it is 41.
    requests_ = requests;
}

// The caller holds the mutex. Text that fits goes into the row itself, longer text into
// long_texts_ with LONG_TEXT as the row's marker.
void Transcript::push(Row row, const std::string* long_text) {
    if (rows_.size() == capacity_) {
        // The long text goes before first_ is raised, while first_ is still its key.
        if (rows_.front().text_size == LONG_TEXT)
            long_texts_.erase(first_);
        rows_.pop_front();
        first_++;
    }
    if (long_text && long_text->size() <= sizeof row.inline_text) {
        std::memcpy(row.inline_text, long_text->data(), long_text->size());
        row.text_size = static_cast<uint8_t>(long_text->size());
    } else if (long_text) {
        row.text_size = LONG_TEXT;
        // Computed after the oldest row has gone. With capacity 100 and first_ raised from 5 to 6,
        // 99 rows remain and the key is 105; decode finds it again as 6 + 99.
        long_texts_[first_ + rows_.size()] = *long_text;
    }
    rows_.push_back(row);
}

void Transcript::request(TraceKind kind, const char* bytes, size_t size) {
    std::lock_guard<std::mutex> hold(mutex_);
    Row row{};
    row.request = ++requests_;
    row.kind = kind == TraceKind::Unfinished ? TranscriptKind::Unfinished : TranscriptKind::Pending;
    const std::string text(bytes, size);
    push(row, &text);
}

void Transcript::reply(const char* bytes, size_t size) {
    std::lock_guard<std::mutex> hold(mutex_);
    // A reply is taken only while the newest row is a request still waiting for one; a reply that
    // does not parse leaves that row Pending.
    if (rows_.empty() || rows_.back().kind != TranscriptKind::Pending)
        return;
    Reply reply;
    if (!parse_reply_line(bytes, size, reply))
        return;
    Row& row = rows_.back();
    const ReplyFacts facts = plain_words_follow(words_, reply);
    row.kind = TranscriptKind::Answered;
    row.letter = reply.letter;
    row.count = static_cast<int8_t>(reply.count);
    std::copy(reply.values, reply.values + 7, row.values);
    row.grains = facts.grains;
    row.flags = static_cast<uint8_t>((facts.crash ? CRASH : 0) | (facts.turn > 0 ? LEFT : 0) |
                                     (facts.turn < 0 ? RIGHT : 0) | (facts.home ? HOME : 0));
}

void Transcript::fail() {
    std::lock_guard<std::mutex> hold(mutex_);
    // Notes may have been added after the request, so they are skipped. The first other row ends
    // the search, and an answered one stays as it is.
    for (auto row = rows_.rbegin(); row != rows_.rend(); ++row) {
        if (row->kind == TranscriptKind::Note)
            continue;
        if (row->kind == TranscriptKind::Pending || row->kind == TranscriptKind::Unfinished)
            row->kind = TranscriptKind::Failed;
        return;
    }
}

void Transcript::note(const std::string& text) {
    std::lock_guard<std::mutex> hold(mutex_);
    Row row{};
    // A note carries the number of the latest request and does not use up one.
    row.request = requests_;
    row.kind = TranscriptKind::Note;
    push(row, &text);
}

size_t Transcript::size() {
    std::lock_guard<std::mutex> hold(mutex_);
    return rows_.size();
}

uint64_t Transcript::total() {
    std::lock_guard<std::mutex> hold(mutex_);
    return first_ + rows_.size();
}

int64_t Transcript::failed_line() {
    std::lock_guard<std::mutex> hold(mutex_);
    // Tests i before lowering it, so the unsigned index ends at 0 without wrapping. The result
    // counts from the oldest kept row and shifts as rows are pushed out.
    for (size_t i = rows_.size(); i-- > 0;)
        if (rows_[i].kind == TranscriptKind::Failed)
            return static_cast<int64_t>(i);
    return -1;
}

// The caller holds the mutex. An index past the end gives a default line.
TranscriptLine Transcript::decode(size_t i) const {
    TranscriptLine line;
    if (i >= rows_.size())
        return line;
    const Row& row = rows_[i];
    std::string text;
    if (row.text_size == LONG_TEXT) {
        auto found = long_texts_.find(first_ + i);
        if (found != long_texts_.end())
            text = found->second;
    } else {
        text.assign(row.inline_text, row.text_size);
    }
    line.kind = row.kind;
    line.request = row.request;
    if (row.kind == TranscriptKind::Note) {
        line.meaning = text;
        return line;
    }
    // The trace's own form without its "> ": blanks, CR and a missing line
    // end made visible.
    const TraceKind kind =
        row.kind == TranscriptKind::Unfinished ||
                (row.kind == TranscriptKind::Failed && !text.empty() && text.back() != '\n' && text.back() != '\r')
            ? TraceKind::Unfinished
            : TraceKind::Request;
    // A Failed row no longer tells whether it was Pending or Unfinished, so the last byte of its
    // text has decided: without a line end it is shown as Unfinished.
    line.received = protocol_trace_line(kind, text.data(), text.size()).substr(2);
    if (row.kind == TranscriptKind::Answered) {
        Reply reply;
        // Letter 0 has to be ruled out before the strchr below, which would match it with the
        // string's ending NUL and take the reply for a mark.
        reply.letter = row.letter;
        reply.count = row.count;
        std::copy(row.values, row.values + 7, reply.values);
        char bytes[128];
        const int32_t n = format_reply(reply, bytes, sizeof bytes);
        // Leaves out the last byte format_reply counted; a result of 0 or less gives empty text
        // instead of a huge size.
        line.sent.assign(bytes, static_cast<size_t>(n > 0 ? n - 1 : 0));
        ReplyFacts facts;
        facts.crash = row.flags & CRASH;
        // Only the direction of the turn was kept, so it comes back as 1, -1 or 0.
        facts.turn = static_cast<int8_t>((row.flags & LEFT) ? 1 : (row.flags & RIGHT) ? -1 : 0);
        facts.home = row.flags & HOME;
        facts.grains = row.grains;
        // A mark's meaning is in its request: the field and what goes on it.
        line.meaning = row.letter != 0 && std::strchr("pwbe", row.letter)
                           ? mark_meaning(text.data(), text.size(), reply)
                           : plain_meaning(reply, facts);
    } else if (row.kind == TranscriptKind::Pending) {
        line.meaning = "held: not applied, not answered yet";
    } else if (row.kind == TranscriptKind::Failed) {
        line.meaning = "failed: the run ended here";
    } else {
        line.meaning = "no line end yet when the run ended";
    }
    return line;
}

TranscriptLine Transcript::line(size_t i) {
    std::lock_guard<std::mutex> hold(mutex_);
    return decode(i);
}

// Does not lock, because line does.
std::string Transcript::text(size_t i) {
    TranscriptLine l = line(i);
    if (l.kind == TranscriptKind::Note)
        return "    " + l.meaning;
    std::string out = std::to_string(l.request) + "  > " + l.received;
    if (!l.sent.empty())
        out += "  < " + l.sent;
    return out + "  " + l.meaning;
}
