// velunor.dll as a Windows user's own C program calls it: the C interface's C99 program built with
// x86_64-w64-mingw32-gcc against the zip's sdk/ folder, run under Wine with the zip's velunor.dll beside it.
'use strict';
var assert = require('node:assert/strict');
var child_process = require('child_process');
var fs = require('fs');
var path = require('path');
var { describe, test, before, after } = require('node:test');
var h = require('../../../tests/support/desktop');
var wine = require('../../../tests/support/wine');

function setting(name) {
  var value = process.env[name];
  if (!value) throw new Error(name + ' is not set: run this suite through ctest');
  return value;
}

var zip = setting('VELUNOR_ZIP');
var product = setting('VELUNOR_PRODUCT_NAME');
var source = setting('VELUNOR_C_PROGRAM');
var cmake = setting('VELUNOR_CMAKE');
var gcc = setting('MINGW_GCC');
var objdump = setting('MINGW_OBJDUMP');
var wine64 = process.env.WINE64 || 'wine64';

function run_ok(file, args, options) {
  var result = child_process.spawnSync(file, args, Object.assign({ encoding: 'utf8', timeout: 60000 }, options));
  if (result.error) throw new Error(file + ': ' + result.error.message);
  assert.equal(result.status, 0, [file].concat(args).join(' ') + '\n' + result.stdout + result.stderr);
  return result;
}

// The DLLs a Windows image imports, in lower case.
function imports(file) {
  return Array.from(run_ok(objdump, ['-p', file]).stdout.matchAll(/^\s*DLL Name: (\S+)$/gm), function (m) {
    return m[1].toLowerCase();
  });
}

describe('velunor.dll called from a C program', function () {
  var home, session, unzipped, program_dir, program;

  // Runs the program under Wine to its end: {code, stdout, stderr}. Wine's own client now and then loses its
  // server as a short-lived program exits, ending it with status 1 having written nothing (the program itself
  // always prints its count): such a run is made again.
  function run_program() {
    var got;
    for (var attempt = 0; attempt < 3; ++attempt) {
      got = child_process.spawnSync(wine64, [program], { env: session.env, cwd: program_dir, encoding: 'utf8',
                                                          timeout: 60000 });
      if (got.error) throw new Error(wine64 + ': ' + got.error.message);
      var lost = got.status === 1 && got.stdout === '' &&
                 (got.stderr === '' || /^wine client error:/m.test(got.stderr));
      if (!lost) break;
      console.log('# run again, as Wine lost it');
    }
    return { code: got.status, stdout: got.stdout, stderr: got.stderr };
  }

  before(async function () {
    home = h.temp_home('velunor-capi-wine-');
    unzipped = path.join(home.root, 'zip');
    fs.mkdirSync(unzipped);
    run_ok(cmake, ['-E', 'tar', 'xf', zip], { cwd: unzipped });
    // The user's program in a folder of its own, built as a user builds against the zip's sdk/.
    program_dir = path.join(home.root, 'program');
    fs.mkdirSync(program_dir);
    program = path.join(program_dir, 'c_program.exe');
    var sdk = path.join(unzipped, product, 'sdk');
    run_ok(gcc, ['-std=c99', '-Wall', '-Wextra', '-pedantic', '-Werror', '-I', sdk, source, '-L', sdk, '-lvelunor',
                 '-o', program]);
    // Console programs need no display.
    session = await wine.start_session(home, home.env());
  });

  after(function () {
    return h.clean_up([
      function () { if (session) return session.stop(); },
      function () { if (home) home.remove(); }
    ]);
  });

  // What velunor.dll itself imports and exports is windows_release_files' (packaging/windows/tests).
  test('the program imports velunor.dll', function () {
    assert.ok(imports(program).includes('velunor.dll'), imports(program).join(' '));
  });

  test('with the zip\'s velunor.dll beside it, it checks, decodes and makes numbers and meets each failure as a value',
    function () {
      fs.copyFileSync(path.join(unzipped, product, 'velunor.dll'), path.join(program_dir, 'velunor.dll'));
      var got = run_program();
      assert.equal(got.code, 0, got.stdout + got.stderr);
      assert.match(got.stdout, /^\d+ passed, 0 failed\r?$/m);
      assert.doesNotMatch(got.stdout, /^failed: /m);
    });

  test('without velunor.dll it does not start: the library, not a copy linked into the program, does the work',
    function () {
      fs.rmSync(path.join(program_dir, 'velunor.dll'), { force: true });
      var got = run_program();
      assert.notEqual(got.code, 0, got.stdout + got.stderr);
      assert.doesNotMatch(got.stdout, /passed/);
    });
});
