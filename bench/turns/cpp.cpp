// N turns through the C++ library; with "marks" after N, each turn is
// followed by a mark: the turn's number written on a field.
#include <cstdlib>
#include <cstring>

#include "scuttel.hpp"

int main(int argc, char** argv) {
    int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    bool marks = argc > 2 && std::strcmp(argv[2], "marks") == 0;
    scuttel::Scuttel s;
    for (int i = 0; i < n; i++) {
        if (i % 2 == 0)
            s.turn_left();
        else
            s.turn_right();
        if (marks)
            s.write(i % 8, i / 8 % 8, i % 1000);
    }
    s.done();
}
