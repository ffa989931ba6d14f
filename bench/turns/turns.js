// N turns through the JavaScript library; with "marks" after N, each turn
// is followed by a mark: the turn's number written on a field.
'use strict';
const { Scuttel } = require('../../libraries/javascript/scuttel.cjs');

const n = process.argv.length > 2 ? Number(process.argv[2]) : 1000;
const marks = process.argv[3] === 'marks';
const s = new Scuttel();
for (let i = 0; i < n; i++) {
    if (i % 2 === 0)
        s.turnLeft();
    else
        s.turnRight();
    if (marks)
        s.write(i % 8, Math.floor(i / 8) % 8, i % 1000);
}
s.done();
