#include "ui/console.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

// U+FFFD, REPLACEMENT CHARACTER.
constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";

void put_replacements(std::string& out, size_t count) {
    for (size_t i = 0; i < count; ++i)
        out.append(REPLACEMENT, 3);
}

void put_code_point(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Opens a sequence for lead byte b; false when b starts none. The range of
// the second byte rules out overlong forms, surrogates and code points above
// U+10FFFF, so that every sequence that completes is well-formed.
bool open_sequence(Utf8Decoder& d, uint8_t b) {
    d.have = 1;
    d.lower = 0x80;
    d.upper = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        d.need = 2;
        d.code = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
        d.need = 3;
        d.code = b & 0x0Fu;
        if (b == 0xE0)
            d.lower = 0xA0;
        else if (b == 0xED)
            d.upper = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        d.need = 4;
        d.code = b & 0x07u;
        if (b == 0xF0)
            d.lower = 0x90;
        else if (b == 0xF4)
            d.upper = 0x8F;
    } else {
        d.have = 0;
        d.need = 0;
        return false;
    }
    return true;
}

void reset(Utf8Decoder& d) { d = Utf8Decoder{}; }

// The bytes of the sequence that lead byte c starts; c comes from well-formed
// text.
int32_t sequence_length(unsigned char c) { return c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4; }

// Counts the lines of the text appended from start on and breaks those that
// grow too long. Most writes need no break: they are only scanned; the rest
// of the text from the first break on is built anew.
void account(ConsoleBuffer& buffer, size_t start) {
    std::string& text = buffer.text;
    int32_t column = buffer.column;
    size_t i = start;
    for (; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++buffer.newlines;
            column = 0;
            continue;
        }
        if ((c & 0xC0) != 0x80 && column + sequence_length(c) > CONSOLE_MAX_LINE_BYTES)
            break;
        ++column;
    }
    if (i < text.size()) {
        std::string tail;
        tail.reserve(text.size() - i + (text.size() - i) / CONSOLE_MAX_LINE_BYTES + 1);
        for (size_t j = i; j < text.size(); ++j) {
            const auto c = static_cast<unsigned char>(text[j]);
            if (c == '\n') {
                ++buffer.newlines;
                column = 0;
            } else if ((c & 0xC0) != 0x80 && column + sequence_length(c) > CONSOLE_MAX_LINE_BYTES) {
                tail += '\n';
                ++buffer.newlines;
                column = 0;
            }
            tail += static_cast<char>(c);
            if (c != '\n')
                ++column;
        }
        text.resize(i);
        text += tail;
    }
    buffer.column = column;
}

void end_line(ConsoleBuffer& buffer) {
    buffer.text += '\n';
    ++buffer.newlines;
    buffer.column = 0;
}

}  // namespace

void ConsoleDeleter::operator()(Console* console) const {
    if (console != nullptr)
        console->ops->destroy(*console);
}

void console_open(Console& console, const std::string& title) { console.ops->open(console, title); }

void console_write(Console& console, const char* bytes, size_t size) {
    if (size > 0)
        console.ops->write(console, bytes, size);
}

void console_note(Console& console, const std::string& line) { console.ops->note(console, line); }

std::string console_text(const Console& console) { return console.ops->text(console); }

void console_run_ended(Console& console) { console.ops->run_ended(console); }

void utf8_decode(Utf8Decoder& decoder, const char* bytes, size_t size, std::string& out) {
    size_t i = 0;
    while (i < size) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        if (decoder.need == 0) {
            if (b < 0x80) {
                // A run of ASCII goes over in one piece.
                size_t end = i + 1;
                while (end < size && static_cast<uint8_t>(bytes[end]) < 0x80)
                    ++end;
                out.append(bytes + i, end - i);
                i = end;
                continue;
            }
            if (!open_sequence(decoder, b))
                put_replacements(out, 1);
            ++i;
            continue;
        }
        if (b < decoder.lower || b > decoder.upper) {
            // Cut short: each byte taken so far is bad; b starts afresh.
            put_replacements(out, decoder.have);
            reset(decoder);
            continue;
        }
        decoder.code = (decoder.code << 6) | (b & 0x3Fu);
        ++decoder.have;
        decoder.lower = 0x80;
        decoder.upper = 0xBF;
        ++i;
        if (decoder.have == decoder.need) {
            put_code_point(out, decoder.code);
            reset(decoder);
        }
    }
}

void utf8_decode_end(Utf8Decoder& decoder, std::string& out) {
    put_replacements(out, decoder.need == 0 ? 0 : decoder.have);
    reset(decoder);
}

size_t console_lines_beyond(const std::string& text, int32_t max_lines) {
    if (max_lines <= 0)
        return text.size();
    const bool open = !text.empty() && text.back() != '\n';
    const int32_t keep = max_lines - (open ? 1 : 0);  // whole lines kept
    int32_t seen = 0;
    for (size_t i = text.size(); i > 0; --i) {
        if (text[i - 1] == '\n') {
            if (seen == keep)
                return i;
            ++seen;
        }
    }
    return 0;
}

void console_buffer_write(ConsoleBuffer& buffer, const char* bytes, size_t size) {
    const size_t start = buffer.text.size();
    utf8_decode(buffer.decoder, bytes, size, buffer.text);
    // Carriage returns go: a line is what '\n' ends, whether a controller
    // ends its lines with "\r\n" or rewrites one with "\r".
    const auto from = buffer.text.begin() + static_cast<std::ptrdiff_t>(start);
    if (std::find(from, buffer.text.end(), '\r') != buffer.text.end())
        buffer.text.erase(std::remove(from, buffer.text.end(), '\r'), buffer.text.end());
    account(buffer, start);
    // Some slack, so that a flood of short writes trims now and then, not
    // at every write.
    if (buffer.newlines > CONSOLE_MAX_LINES + CONSOLE_MAX_LINES / 2)
        console_buffer_trim(buffer, CONSOLE_MAX_LINES);
}

void console_buffer_note(ConsoleBuffer& buffer, const std::string& line) {
    size_t start = buffer.text.size();
    utf8_decode_end(buffer.decoder, buffer.text);
    account(buffer, start);
    if (buffer.column > 0)
        end_line(buffer);
    start = buffer.text.size();
    Utf8Decoder decoder;
    utf8_decode(decoder, line.data(), line.size(), buffer.text);
    utf8_decode_end(decoder, buffer.text);
    account(buffer, start);
    end_line(buffer);
    if (buffer.newlines > CONSOLE_MAX_LINES + CONSOLE_MAX_LINES / 2)
        console_buffer_trim(buffer, CONSOLE_MAX_LINES);
}

void console_buffer_trim(ConsoleBuffer& buffer, int32_t max_lines) {
    const size_t drop = console_lines_beyond(buffer.text, max_lines);
    if (drop == 0)
        return;
    buffer.newlines -= std::count(buffer.text.begin(), buffer.text.begin() + static_cast<std::ptrdiff_t>(drop), '\n');
    buffer.text.erase(0, drop);
    buffer.trimmed = true;
}

void console_buffer_clear(ConsoleBuffer& buffer) { buffer = ConsoleBuffer{}; }
