// scuttel.js: the library for programs that load it as require('./scuttel').
// It is scuttel.cjs, which works in any folder; in a folder whose
// package.json says "type": "module", use that one instead:
//     import { Scuttel } from './scuttel.cjs';
'use strict';
module.exports = require('./scuttel.cjs');
