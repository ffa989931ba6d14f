// N turns through the JavaScript library.
'use strict';
const { Scuttel } = require('../../libraries/javascript/scuttel');

const n = process.argv.length > 2 ? Number(process.argv[2]) : 1000;
const s = new Scuttel();
for (let i = 0; i < n; i++) {
    if (i % 2 === 0)
        s.turnLeft();
    else
        s.turnRight();
}
s.done();
