// A controller for the library tests: creates the scuttel, then makes the
// calls named by its arguments (m move, l and r turns, t:N turn by sense,
// p or p:N pick up, P or P:N put down, d done; the marks K:X,Y,COLOUR,
// W:X,Y,TEXT, B:X,Y,SIDE,BELIEF and E) and logs each result and the state
// after it on standard error. A failed call logs its error and ends
// with status 3. With --unchecked first it catches nothing.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "scuttel.hpp"

namespace {

const char* kind(scuttel::Error::Kind k) {
    switch (k) {
    case scuttel::Error::Kind::Gone:
        return "gone";
    case scuttel::Error::Kind::OutOfStep:
        return "out_of_step";
    case scuttel::Error::Kind::Refused:
        return "refused";
    case scuttel::Error::Kind::Usage:
        return "usage";
    }
    return "unknown";
}

void state(const std::string& name, int result, const scuttel::Scuttel& s) {
    scuttel::log(name, result, s.x(), s.y(), s.heading(), s.look(), s.corn_here(), s.load());
}

void calls(int first, int argc, char** argv) {
    scuttel::Scuttel s;
    state("create", 0, s);
    for (int i = first; i < argc; i++) {
        std::string call = argv[i];
        size_t colon = call.find(':');
        bool has_amount = colon != std::string::npos;
        int amount = has_amount ? std::atoi(call.c_str() + colon + 1) : 0;
        // The numbers of a mark, and the text after the second comma.
        std::vector<int> n;
        std::string text;
        if (has_amount) {
            std::string rest = call.substr(colon + 1);
            for (size_t at = 0, count = 0;; count++) {
                size_t comma = rest.find(',', at);
                if (call[0] == 'W' && count == 2) {
                    text = rest.substr(at);
                    break;
                }
                n.push_back(std::atoi(rest.c_str() + at));
                if (comma == std::string::npos)
                    break;
                at = comma + 1;
            }
            n.resize(4, 0);
        }
        int r = 0;
        switch (call[0]) {
        case 'm':
            r = s.move() ? 1 : 0;
            break;
        case 'l':
            s.turn_left();
            break;
        case 'r':
            s.turn_right();
            break;
        case 't':
            s.turn(amount);
            break;
        case 'p':
            r = has_amount ? s.pick_up(amount) : s.pick_up();
            break;
        case 'P':
            r = has_amount ? s.put_down(amount) : s.put_down();
            break;
        case 'd':
            s.done();
            break;
        case 'K':
            r = s.paint(n[0], n[1], n[2]) ? 1 : 0;
            break;
        case 'W':
            r = s.write(n[0], n[1], text) ? 1 : 0;
            break;
        case 'B':
            r = s.believe(n[0], n[1], n[2], n[3]) ? 1 : 0;
            break;
        case 'E':
            s.clear_marks();
            break;
        default:
            std::exit(9);
        }
        state(call, r, s);
    }
    scuttel::log("ok");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--unchecked") == 0) {
        calls(2, argc, argv);
        return 0;
    }
    try {
        calls(1, argc, argv);
    } catch (const scuttel::Error& e) {
        scuttel::log("error", kind(e.kind()), e.what());
        return 3;
    }
    return 0;
}
