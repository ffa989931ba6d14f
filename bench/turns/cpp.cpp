// N turns through the C++ library.
#include <cstdlib>

#include "scuttel.hpp"

int main(int argc, char** argv) {
    int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    scuttel::Scuttel s;
    for (int i = 0; i < n; i++) {
        if (i % 2 == 0)
            s.turn_left();
        else
            s.turn_right();
    }
    s.done();
}
