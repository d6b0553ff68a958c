// What the packaging tests share: the build's settings from CTest, running tools to their end, reading desktop
// entries, the lists of files an installation holds, the checks of an installed velunor-cli, and a C program
// built against an installed libvelunor.
'use strict';
var child_process = require('child_process');
var fs = require('fs');
var path = require('path');

function setting(name) {
  var value = process.env[name];
  if (!value) throw new Error(name + ' is not set: run this suite through ctest');
  return value;
}

var build = {
  dir: setting('VELUNOR_BUILD_DIR'),
  work_dir: setting('VELUNOR_WORK_DIR'),
  cmake: setting('VELUNOR_CMAKE'),
  cpack: setting('VELUNOR_CPACK'),
  version: setting('VELUNOR_VERSION'),
  description: setting('VELUNOR_DESCRIPTION'),
  identifier: setting('VELUNOR_IDENTIFIER')
};

// Runs a tool to its end: {code, stdout, stderr}; a tool that cannot be started fails the test.
function run(file, args, options) {
  var result = child_process.spawnSync(file, args, Object.assign({ encoding: 'utf8', timeout: 240000 }, options));
  if (result.error) throw new Error(file + ': ' + result.error.message);
  return { code: result.status, stdout: result.stdout, stderr: result.stderr };
}

// Like run, but a non-zero status fails with the tool's output.
function run_ok(file, args, options) {
  var result = run(file, args, options);
  if (result.code !== 0) {
    throw new Error([file].concat(args).join(' ') + ' exited ' + result.code + '\n' + result.stdout + result.stderr);
  }
  return result;
}

// A fresh folder for one suite under the build tree.
function fresh_dir(name) {
  var dir = path.join(build.work_dir, name);
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

// The control file's fields of a .deb: {name: value}, continuation lines joined to their field with "\n".
function control_fields(deb) {
  var fields = {};
  var last = null;
  run_ok('dpkg-deb', ['-f', deb]).stdout.split('\n').forEach(function (line) {
    if (/^\s/.test(line) && last) fields[last] += '\n' + line;
    else if (/^[A-Za-z-]+:/.test(line)) {
      last = line.slice(0, line.indexOf(':'));
      fields[last] = line.slice(line.indexOf(':') + 1).trim();
    }
  });
  return fields;
}

// A Depends field as its groups of alternatives: [[{name, version}]].
function dependency_groups(assert, field) {
  return field.split(',').map(function (group) {
    return group.split('|').map(function (alternative) {
      var parts = /^\s*([a-z0-9.+-]+)(?::\w+)?\s*(?:\(([^)]*)\))?\s*$/.exec(alternative);
      assert.ok(parts, 'a well-formed dependency: ' + alternative);
      return { name: parts[1], version: parts[2] || null };
    });
  });
}

// The Debian package that holds `library`, a path the dynamic linker resolved.
function package_of_library(assert, library) {
  // Debian 12 registers libraries under /lib or /usr/lib, whichever the package ships them in.
  var candidates = [library, fs.realpathSync(library)];
  candidates.push.apply(candidates, candidates.map(function (p) {
    return p.startsWith('/usr/') ? p.slice(4) : '/usr' + p;
  }));
  for (var candidate of candidates) {
    var owner = run('dpkg-query', ['-S', candidate]);
    if (owner.code === 0) return owner.stdout.split(':')[0].trim();
  }
  assert.fail('no package holds ' + library);
}

// Every library the ELF file `file` needs comes from a package that Depends (its `groups`) names on its own;
// returns the SONAMEs it needs.
function assert_depends_on_needed(assert, file, groups) {
  var names = groups.map(function (group) { return group.map(function (a) { return a.name; }); });
  var dynamic = run_ok('readelf', ['-d', file]).stdout;
  var needed = Array.from(dynamic.matchAll(/\(NEEDED\)\s+Shared library: \[([^\]]+)\]/g), function (m) {
    return m[1];
  });
  // Where the dynamic linker finds each library for this very file.
  var resolved = {};
  run_ok('ldd', [file]).stdout.split('\n').forEach(function (line) {
    var found = /^\s*(\S+) => (\/\S+)/.exec(line);
    if (found) resolved[found[1]] = found[2];
  });
  for (var soname of needed) {
    assert.ok(resolved[soname], file + ': ' + soname + ' is found by the dynamic linker');
    var owner = package_of_library(assert, resolved[soname]);
    assert.ok(names.some(function (group) { return group.length === 1 && group[0] === owner; }),
              file + ': ' + soname + ' comes from ' + owner + ', which Depends lacks');
  }
  return needed;
}

// The [Desktop Entry] group of a desktop file as a map of keys (with their locale suffix) to values.
function read_desktop_entry(file) {
  var entry = {};
  var group = null;
  fs.readFileSync(file, 'utf8').split('\n').forEach(function (line) {
    var header = /^\[(.+)\]$/.exec(line);
    if (header) { group = header[1]; return; }
    var pair = /^([A-Za-z0-9-]+(?:\[[^\]]+\])?)=(.*)$/.exec(line);
    if (pair && group === 'Desktop Entry') entry[pair[1]] = pair[2];
  });
  return entry;
}

// Every file and symbolic link below `root`, as paths relative to it, sorted.
function files_below(root) {
  var found = [];
  (function walk(dir) {
    fs.readdirSync(dir, { withFileTypes: true }).forEach(function (item) {
      var full = path.join(dir, item.name);
      if (item.isDirectory()) walk(full);
      else found.push(path.relative(root, full));
    });
  })(root);
  return found.sort();
}

// The files a Velunor installation holds below its prefix.
function installed_files() {
  var id = build.identifier;
  return [
    'bin/velunor',
    'bin/velunor-cli',
    'share/bash-completion/completions/velunor-cli',
    'share/applications/' + id + '.desktop',
    'share/doc/velunor/changelog.gz',
    'share/doc/velunor/copyright',
    'share/icons/hicolor/128x128/apps/' + id + '.png',
    'share/icons/hicolor/256x256/apps/' + id + '.png',
    'share/icons/hicolor/32x32/apps/' + id + '.png',
    'share/man/man1/velunor-cli.1.gz',
    'share/man/man1/velunor.1.gz',
    'share/metainfo/' + id + '.metainfo.xml'
  ].sort();
}

// The installed executables, mode 0755; every other installed file is 0644.
var installed_executables = ['bin/velunor', 'bin/velunor-cli'];

// Debian's multiarch triplet of this machine, the folder below lib/ that the C interface is installed in.
var multiarch = run_ok('dpkg-architecture', ['-qDEB_HOST_MULTIARCH']).stdout.trim();

// The files of the C interface's packages below the prefix: {libvelunor1: [...], 'libvelunor-dev': [...]}.
function library_files() {
  var lib = 'lib/' + multiarch + '/';
  return {
    libvelunor1: [lib + 'libvelunor.so.1', lib + 'libvelunor.so.1.0.0', 'share/doc/libvelunor1/changelog.gz',
                  'share/doc/libvelunor1/copyright'].sort(),
    'libvelunor-dev': ['include/velunor.h', lib + 'libvelunor.so', lib + 'pkgconfig/velunor.pc',
                       'share/doc/libvelunor-dev/changelog.gz', 'share/doc/libvelunor-dev/copyright'].sort()
  };
}

// The C99 program of the C interface's own tests, built in `dir` as a user builds against an installed
// libvelunor: with the flags `pkg-config --cflags --libs velunor` gives under `env` (which names where velunor.pc
// is) and every warning an error; then run with the library's folder `libdir` first for the dynamic linker.
// Returns {flags, library (the libvelunor.so.1 it loaded), run ({code, stdout, stderr})}.
function build_c_program(assert, dir, env, libdir) {
  env = Object.assign({}, process.env, env);
  var flags = run_ok('pkg-config', ['--cflags', '--libs', 'velunor'], { env: env }).stdout.trim();
  var program = path.join(dir, 'c_program');
  var source = path.join(__dirname, '../../capi/tests/c_program.c');
  run_ok('cc', ['-std=c99', '-Wall', '-Wextra', '-pedantic', '-Werror', source, '-o', program]
    .concat(flags.split(/\s+/)));
  var run_env = Object.assign({}, process.env, { LD_LIBRARY_PATH: libdir });
  var loaded = /^\s*libvelunor\.so\.1 => (\S+)/m.exec(run_ok('ldd', [program], { env: run_env }).stdout);
  assert.ok(loaded, 'the program needs libvelunor.so.1');
  return { flags: flags, library: loaded[1], run: run(program, [], { env: run_env }) };
}

// velunor-cli as installed below `prefix` (a /usr-like folder): it runs and checks the standard's example.
function assert_cli_runs(assert, prefix) {
  var cli = path.join(prefix, 'bin/velunor-cli');
  var version = run_ok(cli, ['--version']);
  assert.equal(version.stdout.trim(), 'velunor-cli ' + build.version);
  var checked = run(cli, ['check', '--as-of', '2026-12-21', '--format', 'jsonl', '11010519491231002X', '11010519491231002Y']);
  assert.equal(checked.code, 1, checked.stderr);
  var results = checked.stdout.trim().split('\n').map(function (line) { return JSON.parse(line); });
  assert.deepEqual(results.map(function (r) { return [r.valid, r.county, r.birth_date, r.sex]; }),
                   [[true, '朝阳区', '1949-12-31', 'female'], [false, '朝阳区', '1949-12-31', 'female']]);
  assert.deepEqual(results[1].reasons, ['character']);
}

// `man velunor-cli` with the manual pages below `prefix` as the only ones: the page is found, renders without a
// warning, and has its name line and the version and date the build filled in.
function assert_cli_manual_renders(assert, prefix) {
  var env = Object.assign({}, process.env, { MANPATH: path.join(prefix, 'share/man'), MANWIDTH: '80',
                                             MANPAGER: 'cat', LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8' });
  var page = run(child_process.execSync('command -v man', { encoding: 'utf8' }).trim(),
                 ['--warnings', '-E', 'UTF-8', 'velunor-cli'], { env: env });
  assert.equal(page.code, 0, page.stderr);
  assert.equal(page.stderr, '', 'no warning from man or groff');
  assert.match(page.stdout, /^NAME\n\s+velunor-cli - check, decode and make test identity numbers/m);
  for (var section of ['SYNOPSIS', 'CHECK', 'MAKE', 'REGIONS', 'OUTPUT', 'EXIT STATUS', 'EXAMPLES']) {
    assert.match(page.stdout, new RegExp('^' + section + '$', 'm'), section);
  }
  assert.match(page.stdout, new RegExp('Velunor ' + build.version.replace(/\./g, '\\.') + ' +\\d{4}-\\d{2}-\\d{2}'));
  assert.doesNotMatch(page.stdout, /@/);
}

// The installed completion as bash-completion's own loader finds it, with the data folders below `prefix` first:
// {file it was loaded from, replies} for each line typed so far (the last word is the one being completed).
function complete_cli(prefix, lines) {
  var script = [
    'source /usr/share/bash-completion/bash_completion',
    // What bash does on the first Tab for a command with no completion yet.
    '_completion_loader velunor-cli',
    'registered=$(complete -p velunor-cli) || exit 3',
    'function=${registered#*-F }; function=${function%% *}',
    'shopt -s extdebug; declare -F "$function" | cut -d" " -f3-; shopt -u extdebug',
    'while IFS= read -r line; do',
    '  read -r -a COMP_WORDS <<< "$line"',
    '  [[ $line == *" " ]] && COMP_WORDS+=("")',
    '  COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMP_LINE=$line; COMP_POINT=${#line}; COMPREPLY=()',
    '  "$function" velunor-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"',
    '  echo "${COMPREPLY[*]}"',
    'done'
  ].join('\n');
  var env = Object.assign({}, process.env, { XDG_DATA_DIRS: path.join(prefix, 'share') + ':/usr/share',
                                             BASH_COMPLETION_USER_DIR: path.join(prefix, 'no-user-completions') });
  var result = run_ok('bash', ['--norc', '--noprofile', '-c', script], { env: env, input: lines.join('\n') + '\n' });
  var out = result.stdout.split('\n');
  return { file: out[0], replies: out.slice(1, 1 + lines.length) };
}

module.exports = {
  build: build,
  run: run,
  run_ok: run_ok,
  fresh_dir: fresh_dir,
  read_desktop_entry: read_desktop_entry,
  control_fields: control_fields,
  dependency_groups: dependency_groups,
  package_of_library: package_of_library,
  assert_depends_on_needed: assert_depends_on_needed,
  files_below: files_below,
  installed_files: installed_files,
  installed_executables: installed_executables,
  multiarch: multiarch,
  library_files: library_files,
  build_c_program: build_c_program,
  assert_cli_runs: assert_cli_runs,
  assert_cli_manual_renders: assert_cli_manual_renders,
  complete_cli: complete_cli
};
