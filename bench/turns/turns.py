"""N turns through the Python library; with "marks" after N, each turn is
followed by a mark: the turn's number written on a field."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "libraries", "python"))
from scuttel import Scuttel  # noqa: E402

n = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
marks = len(sys.argv) > 2 and sys.argv[2] == "marks"
s = Scuttel()
for i in range(n):
    if i % 2 == 0:
        s.turn_left()
    else:
        s.turn_right()
    if marks:
        s.write(i % 8, i // 8 % 8, i % 1000)
s.done()
