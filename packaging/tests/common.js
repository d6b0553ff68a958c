// What the packaging tests share: the build's settings from CTest, running tools to their end, reading desktop
// entries, and the list of files an installation holds.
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
    'share/applications/' + id + '.desktop',
    'share/doc/velunor/changelog.gz',
    'share/doc/velunor/copyright',
    'share/icons/hicolor/128x128/apps/' + id + '.png',
    'share/icons/hicolor/256x256/apps/' + id + '.png',
    'share/icons/hicolor/32x32/apps/' + id + '.png',
    'share/man/man1/velunor.1.gz',
    'share/metainfo/' + id + '.metainfo.xml'
  ].sort();
}

module.exports = {
  build: build,
  run: run,
  run_ok: run_ok,
  fresh_dir: fresh_dir,
  read_desktop_entry: read_desktop_entry,
  files_below: files_below,
  installed_files: installed_files
};
