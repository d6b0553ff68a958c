// The C interface's .debs as CPack builds them from this tree, libvelunor1 and libvelunor-dev: their names against
// the SONAME, control fields, files, shlibs file and ldconfig trigger, lintian's verdict, and both installed by
// dpkg into a new root, where a C program builds against them through pkg-config and runs.
'use strict';
var assert = require('node:assert/strict');
var fs = require('fs');
var path = require('path');
var { describe, test, before } = require('node:test');
var c = require('./common');

var lib_dir = 'lib/' + c.multiarch;

// The members of a .deb's control archive, by name: {name: text}.
function control_members(deb, dir) {
  fs.mkdirSync(dir, { recursive: true });
  c.run_ok('dpkg-deb', ['--control', deb, dir]);
  var members = {};
  for (var name of fs.readdirSync(dir)) members[name] = fs.readFileSync(path.join(dir, name), 'utf8');
  return members;
}

// A new root for dpkg --root with an empty database, where the packages named are marked installed as this
// machine has them (so that dpkg checks a package's Depends against real versions).
function new_root(dir, installed) {
  var admin = path.join(dir, 'var/lib/dpkg');
  for (var sub of ['info', 'updates', 'triggers']) fs.mkdirSync(path.join(admin, sub), { recursive: true });
  var stanzas = installed.map(function (name) { return c.run_ok('dpkg-query', ['-s', name]).stdout.trim(); });
  fs.writeFileSync(path.join(admin, 'status'), stanzas.map(function (s) { return s + '\n\n'; }).join(''));
  return { root: dir, admin: admin };
}

function dpkg(root, args) {
  return c.run('dpkg', ['--root=' + root.root, '--force-not-root'].concat(args));
}

describe('the C interface\'s .debs', function () {
  var work, debs = {}, fields = {}, soname;

  before(function () {
    work = c.fresh_dir('library');
    var architecture = c.run_ok('dpkg', ['--print-architecture']).stdout.trim();
    // The two packages alone; velunor's is the package suite's.
    c.run_ok(c.build.cpack, ['-G', 'DEB', '--config', path.join(c.build.dir, 'CPackConfig.cmake'),
                             '-B', path.join(work, 'out'), '-D', 'CPACK_COMPONENTS_ALL=libvelunor1;libvelunor-dev'],
             { cwd: c.build.dir });
    for (var name of ['libvelunor1', 'libvelunor-dev']) {
      debs[name] = path.join(work, 'out', name + '_' + c.build.version + '_' + architecture + '.deb');
      assert.ok(fs.existsSync(debs[name]), 'CPack wrote ' + debs[name]);
      fields[name] = c.control_fields(debs[name]);
    }
    var unpacked = path.join(work, 'unpacked');
    c.run_ok('dpkg-deb', ['-x', debs.libvelunor1, unpacked]);
    var dynamic = c.run_ok('readelf', ['-d', path.join(unpacked, 'usr', lib_dir, 'libvelunor.so.1.0.0')]).stdout;
    soname = /\(SONAME\)\s+Library soname: \[([^\]]+)\]/.exec(dynamic)[1];
  });

  test('the runtime package is named after the SONAME, both come from the velunor source, and the development ' +
       'package needs this very runtime', function () {
    // Debian's rule: libNAME.so.N ships in libNAMEN.
    var parts = /^lib(.+)\.so\.(\d+)$/.exec(soname);
    assert.ok(parts, 'a SONAME libNAME.so.N: ' + soname);
    assert.equal(fields.libvelunor1.Package, 'lib' + parts[1] + parts[2]);
    assert.equal(fields['libvelunor-dev'].Package, 'lib' + parts[1] + '-dev');
    var synopses = [];
    for (var [name, f] of Object.entries(fields)) {
      assert.equal(f.Version, c.build.version, name);
      assert.equal(f.Source, 'velunor', name);
      assert.equal(f.Priority, 'optional', name);
      assert.equal(f.Section, name === 'libvelunor1' ? 'libs' : 'libdevel', name);
      var description = f.Description.split('\n');
      synopses.push(description[0]);
      assert.ok(description.length > 2, name + ': an extended description follows the synopsis');
      for (var line of description.slice(1)) assert.ok(line.startsWith(' ') && line.length <= 80, line);
    }
    assert.notEqual(synopses[0], synopses[1]);
    assert.ok(!synopses.includes(c.build.description), 'each has a synopsis of its own, not velunor\'s');

    var dev_depends = c.dependency_groups(assert, fields['libvelunor-dev'].Depends);
    assert.deepEqual(dev_depends, [[{ name: 'libvelunor1', version: '= ' + c.build.version }]]);
    // dpkg-shlibdeps's list: the package of every library the library needs, libc6 among them.
    var groups = c.dependency_groups(assert, fields.libvelunor1.Depends);
    var needed = c.assert_depends_on_needed(assert, path.join(work, 'unpacked/usr', lib_dir, 'libvelunor.so.1.0.0'),
                                            groups);
    assert.ok(needed.includes('libc.so.6'), needed.join(' '));
    var libc = groups.find(function (group) { return group[0].name === 'libc6'; });
    assert.ok(libc, fields.libvelunor1.Depends);
    assert.match(libc[0].version, /^>= 2\.\d+$/);
  });

  test('hold their files under /usr, the library in Debian\'s multiarch folder, owned by root, with the usual modes ' +
       'and links', function () {
    var expected = c.library_files();
    for (var name of Object.keys(debs)) {
      var listing = c.run_ok('dpkg-deb', ['-c', debs[name]]).stdout.split('\n').filter(Boolean).map(function (line) {
        var parts = line.split(/\s+/);
        var item = parts.slice(5).join(' ').split(' -> ');
        return { mode: parts[0], owner: parts[1], path: item[0], target: item[1] };
      });
      var files = listing.filter(function (item) { return !item.mode.startsWith('d'); });
      assert.deepEqual(files.map(function (item) { return item.path; }).sort(),
                       expected[name].map(function (file) { return './usr/' + file; }), name);
      for (var item of listing) {
        var mode = item.mode.startsWith('d') ? 'drwxr-xr-x' : item.mode.startsWith('l') ? 'lrwxrwxrwx' : '-rw-r--r--';
        assert.equal(item.mode, mode, item.path);
        assert.equal(item.owner, 'root/root', item.path);
      }
      var links = {};
      for (var entry of files) if (entry.target) links[path.basename(entry.path)] = entry.target;
      assert.deepEqual(links, name === 'libvelunor1' ? { 'libvelunor.so.1': 'libvelunor.so.1.0.0' }
                                                     : { 'libvelunor.so': soname }, name);
    }
    assert.match(c.run_ok('file', ['-b', path.join(work, 'unpacked/usr', lib_dir, 'libvelunor.so.1.0.0')]).stdout,
                 /ELF .*shared object.*, stripped/);
  });

  test('libvelunor1 carries the shlibs file and the ldconfig trigger that libc-bin listens for, and no maintainer ' +
       'script', function () {
    var lib = control_members(debs.libvelunor1, path.join(work, 'control/libvelunor1'));
    assert.deepEqual(Object.keys(lib).sort(), ['control', 'md5sums', 'shlibs', 'triggers']);
    // A program built against libvelunor.so.1 then depends on this version of libvelunor1 or a later one.
    assert.equal(lib.shlibs, 'libvelunor ' + soname.split('.so.')[1] + ' libvelunor1 (>= ' + c.build.version + ')\n');
    assert.equal(lib.triggers, 'activate-noawait ldconfig\n');
    var listener = fs.readFileSync('/var/lib/dpkg/info/libc-bin.triggers', 'utf8');
    assert.match(listener, /^interest(?:-await|-noawait)? ldconfig$/m);
    var dev = control_members(debs['libvelunor-dev'], path.join(work, 'control/libvelunor-dev'));
    assert.deepEqual(Object.keys(dev).sort(), ['control', 'md5sums']);
  });

  test('lintian reports neither an error nor a warning', function (t) {
    var lint_tmp = c.fresh_dir('library-lintian-tmp');
    var lint = c.run('lintian', ['--fail-on', 'error,warning', '--display-info', debs.libvelunor1,
                                 debs['libvelunor-dev']],
                     { env: Object.assign({}, process.env, { TMPDIR: lint_tmp }) });
    var reports = lint.stdout.split('\n').filter(function (line) { return /^[EWIXPO]: /.test(line); });
    for (var report of reports) t.diagnostic(report);
    assert.deepEqual(reports.filter(function (line) { return /^[EW]: /.test(line); }), []);
    assert.equal(lint.code, 0, lint.stdout + lint.stderr);
  });

  test('installed by dpkg into a new root, a C program builds against them through pkg-config and runs', function () {
    var dependencies = c.dependency_groups(assert, fields.libvelunor1.Depends).map(function (group) {
      return group[0].name;
    });
    // The development package alone is refused: it needs its runtime.
    var alone = new_root(path.join(work, 'root-dev-alone'), dependencies);
    var refused = dpkg(alone, ['-i', debs['libvelunor-dev']]);
    assert.notEqual(refused.code, 0, refused.stdout);
    assert.match(refused.stderr,
                 /libvelunor-dev depends on libvelunor1 \(= [^)]+\); however:\n\s+Package libvelunor1 is not installed/);

    var root = new_root(path.join(work, 'root'), dependencies);
    var installed = dpkg(root, ['-i', debs.libvelunor1, debs['libvelunor-dev']]);
    assert.equal(installed.code, 0, installed.stdout + installed.stderr);
    var states = c.run_ok('dpkg-query', ['--admindir=' + root.admin, '-W', '-f=${Package} ${db:Status-Abbrev}\n',
                                         'libvelunor1', 'libvelunor-dev']).stdout.split('\n').filter(Boolean);
    assert.deepEqual(states.sort(), ['libvelunor-dev ii ', 'libvelunor1 ii ']);
    // Where dpkg-shlibdeps and dpkg's triggers read them on an installed system.
    assert.ok(fs.existsSync(path.join(root.admin, 'info/libvelunor1.shlibs')));
    assert.ok(fs.existsSync(path.join(root.admin, 'info/libvelunor1.triggers')));

    var usr = path.join(root.root, 'usr');
    var built = c.build_c_program(assert, c.fresh_dir('library-c'),
                                  { PKG_CONFIG_SYSROOT_DIR: root.root,
                                    PKG_CONFIG_LIBDIR: path.join(usr, lib_dir, 'pkgconfig') },
                                  path.join(usr, lib_dir));
    assert.equal(built.flags, '-I' + path.join(usr, 'include') + ' -L' + path.join(usr, lib_dir) + ' -lvelunor');
    assert.equal(built.library, path.join(usr, lib_dir, 'libvelunor.so.1'));
    assert.equal(built.run.code, 0, built.run.stdout + built.run.stderr);
    assert.match(built.run.stdout, /^\d+ passed, 0 failed$/m);
  });
});
