"""N turns through the Python library."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "libraries", "python"))
from scuttel import Scuttel  # noqa: E402

n = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
s = Scuttel()
for i in range(n):
    if i % 2 == 0:
        s.turn_left()
    else:
        s.turn_right()
s.done()
