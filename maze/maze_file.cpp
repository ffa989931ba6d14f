#include "maze/maze_file.h"
