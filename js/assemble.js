// Builds the package's index.js: emscripten's glue, the WebAssembly module gzip-compressed in base64, and
// api.js, in one file that CommonJS requires, a browser's script tag runs and index.mjs imports.
//   node assemble.js GLUE.js MODULE.wasm api.js VERSION OUT.js
'use strict';

const child_process = require('child_process');
const fs = require('fs');
const zlib = require('zlib');

const [glue_path, wasm_path, api_path, version, out_path] = process.argv.slice(2);
if (!out_path) {
  console.error('usage: node assemble.js GLUE.js MODULE.wasm api.js VERSION OUT.js');
  process.exit(2);
}

// The compressed module is a quarter smaller in the tarball than emscripten's own SINGLE_FILE embedding,
// which is base64 of the module as it is. GNU gzip, where there is one, finds longer matches than Node's
// zlib, whose faster hashing gives 5 % more here.
function gzip(bytes) {
  try {
    return child_process.execFileSync('gzip', ['-9nc'], { input: bytes, maxBuffer: 64 << 20 });
  } catch {
    return zlib.gzipSync(bytes, { level: 9 });
  }
}
const payload = gzip(fs.readFileSync(wasm_path)).toString('base64');
const glue = fs.readFileSync(glue_path, 'utf8');
const api = fs.readFileSync(api_path, 'utf8');

// The reasons' codes and bits, asked of the compiled library itself, so that the package's list is its list.
async function reason_list() {
  const create = new Function('module', 'exports', 'define', `${glue}\nreturn createVelunorModule;`)();
  const m = await create({ wasmBinary: fs.readFileSync(wasm_path) });
  const bits = {};
  for (let i = 0; i < m._velunor_reason_count(); ++i) {
    const at = m._velunor_reason_code(i);
    bits[Buffer.from(m.HEAPU8.subarray(at, m.HEAPU8.indexOf(0, at))).toString('utf8')] = m._velunor_reason_bit(i);
  }
  return JSON.stringify(bits);
}

reason_list().then(reasons => {

const text = `// velunor ${version}: identity numbers in the 18-character layout of GB 11643-1999, checked, decoded and made.
// Built from the project's idnumber library with emscripten; see README.md. MIT licence; data CC0 1.0.
(function (root) {
  'use strict';
  const payload = '${payload}';

  // The module's bytes: base64, then gzip. At once by Node's own zlib where there is one (its
  // DecompressionStream is several times slower to start, and asynchronous), so that the first call can start
  // the module; else a promise of them from the browser's DecompressionStream.
  function binary() {
    const zlib = node_zlib();
    if (zlib) return zlib.gunzipSync(Buffer.from(payload, 'base64'));
    return unpacked();
  }

  // Written to and read from directly: through a Blob's stream and a Response it took four times as long in
  // Chromium.
  async function unpacked() {
    const stream = new DecompressionStream('gzip');
    const writer = stream.writable.getWriter();
    // A fault in the bytes rejects these too; the reader below reports it.
    writer.write(from_base64(payload)).catch(() => {});
    writer.close().catch(() => {});
    const reader = stream.readable.getReader();
    const parts = [];
    let size = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parts.push(value);
      size += value.length;
    }
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const part of parts) {
      bytes.set(part, at);
      at += part.length;
    }
    return bytes;
  }

  // The browser's own decoder where it has one (a tenth of the time of atob and a loop in Chromium).
  function from_base64(text) {
    if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text);
    const binary_text = atob(text);
    const bytes = new Uint8Array(binary_text.length);
    for (let i = 0; i < binary_text.length; ++i) bytes[i] = binary_text.charCodeAt(i);
    return bytes;
  }

  // Node's zlib, reached so that no bundler takes it for a dependency of a page: getBuiltinModule (Node
  // 20.16 and later), else CommonJS's module.require; null in a browser.
  function node_zlib() {
    if (typeof process !== 'object' || !process || !process.versions || !process.versions.node) return null;
    if (typeof process.getBuiltinModule === 'function') return process.getBuiltinModule('zlib');
    if (typeof module === 'object' && module && typeof module.require === 'function') return module.require('zlib');
    return null;
  }

  const createVelunorModule = (function () {
    const module = undefined, exports = undefined, define = undefined; // the glue's own export lines stay idle
${glue}
    return createVelunorModule;
  })();

${api}
  const api = velunor_api(createVelunorModule, binary, '${version}', ${reasons});
  if (typeof module === 'object' && module && typeof module.exports === 'object') module.exports = api;
  else root.velunor = api;
})(globalThis);
`;
fs.writeFileSync(out_path, text);
}).catch(error => {
  console.error(`assemble.js: ${error.stack || error}`);
  process.exit(1);
});
