// The npm peers' side of the velunor-cli benchmark: check the first numbers of a file, or make numbers, with one
// peer through its public API, in one process from start to end, as velunor-cli runs.
//   node peers.js check PEER FILE [LIMIT]   prints "PEER check: VALID valid of CHECKED"
//   node peers.js make PEER COUNT           writes COUNT numbers to standard output, one a line
'use strict';
const fs = require('fs');
const path = require('path');

const modules = path.join(__dirname, 'node_modules');
const peers = {
  idcard() {
    const idcard = require(path.join(modules, 'idcard'));
    return { check: id => idcard.verify(id), make: () => idcard.generateIdcard() };
  },
  'id-validator'() {
    const IDValidator = require(path.join(modules, 'id-validator'));
    // With its division table, so that the region is checked too, as velunor-cli does.
    const validator = new IDValidator(require(path.join(modules, 'id-validator/src/GB2260')));
    return { check: id => validator.isValid(id, 18), make: () => validator.makeID() };
  },
  validid() {
    const { validateCnid } = require(path.join(modules, 'validid'));
    return { check: id => validateCnid(id).ok, make: null };
  },
};

function main([mode, name, ...rest]) {
  if (!peers[name]) throw new Error(`no such peer: ${name} (${Object.keys(peers).join(', ')})`);
  const peer = peers[name]();
  if (mode === 'check') {
    const [file, limit] = rest;
    const most = limit ? Number(limit) : Infinity;
    // Read in blocks, one line at a time handed to the peer, so that memory stays that of the peer's own work.
    const fd = fs.openSync(file, 'r');
    const buffer = Buffer.alloc(1 << 22);
    let rest_of_line = '';
    let checked = 0;
    let valid = 0;
    for (let read; checked < most && (read = fs.readSync(fd, buffer, 0, buffer.length, null)) > 0;) {
      const lines = (rest_of_line + buffer.toString('latin1', 0, read)).split('\n');
      rest_of_line = lines.pop();
      for (let i = 0; i < lines.length && checked < most; i++, checked++) if (peer.check(lines[i])) valid++;
    }
    if (rest_of_line !== '' && checked < most) { checked++; if (peer.check(rest_of_line)) valid++; }
    fs.closeSync(fd);
    console.log(`${name} check: ${valid} valid of ${checked}`);
  } else if (mode === 'make') {
    if (!peer.make) throw new Error(`${name} makes no numbers`);
    const count = Number(rest[0]);
    // Written in blocks, so that the peer's own work, not the writes, is measured.
    const block = [];
    for (let i = 0; i < count; i++) {
      block.push(peer.make());
      if (block.length === 65536) { fs.writeSync(1, block.join('\n') + '\n'); block.length = 0; }
    }
    if (block.length) fs.writeSync(1, block.join('\n') + '\n');
  } else {
    throw new Error('usage: node peers.js check PEER FILE [LIMIT] | make PEER COUNT');
  }
}

try {
  main(process.argv.slice(2));
} catch (e) {
  console.error(`peers.js: ${e.message}`);
  process.exit(2);
}
