// The .deb as CPack builds it from this tree: its name, control fields, dependencies and files, lintian's
// verdict, and the package unpacked into a temporary root starting in a real window under Xvfb.
'use strict';
var assert = require('node:assert/strict');
var fs = require('fs');
var path = require('path');
var { describe, test, before, after } = require('node:test');
var c = require('./common');
var h = require('../../tests/support/desktop');

var id = c.build.identifier;

describe('the .deb', function () {
  var deb, fields, root;

  before(function () {
    var work = c.fresh_dir('package');
    var architecture = c.run_ok('dpkg', ['--print-architecture']).stdout.trim();
    c.run_ok(c.build.cpack, ['-G', 'DEB', '--config', path.join(c.build.dir, 'CPackConfig.cmake'),
                             '-B', path.join(work, 'out')], { cwd: c.build.dir });
    deb = path.join(work, 'out', 'velunor_' + c.build.version + '_' + architecture + '.deb');
    assert.ok(fs.existsSync(deb), 'CPack wrote ' + deb);
    fields = c.control_fields(deb);
    root = path.join(work, 'root');
    c.run_ok('dpkg-deb', ['-x', deb, root]);
  });

  test('has the package\'s name, version, maintainer, section and description, and no homepage', function () {
    assert.equal(fields.Package, 'velunor');
    assert.equal(fields.Version, c.build.version);
    assert.equal(fields.Architecture, c.run_ok('dpkg', ['--print-architecture']).stdout.trim());
    var maintainer = /^[^<>]+ <[^@<>\s]+@([^@<>\s]+\.[a-z]+)>$/.exec(fields.Maintainer);
    assert.ok(maintainer, 'a maintainer "name <address>": ' + fields.Maintainer);
    // Until a builder names a real one, the address is in a domain that can belong to no one.
    if (process.env.VELUNOR_DEFAULT_MAINTAINER) {
      assert.match(maintainer[1], /^(?:(?:[a-z0-9-]+\.)*example\.(?:com|net|org)|[a-z0-9.-]+\.(?:example|invalid|test))$/,
                   fields.Maintainer);
    }
    assert.equal(fields.Section, 'devel');
    assert.equal(fields.Priority, 'optional');
    assert.equal(fields.Homepage, undefined);
    var description = fields.Description.split('\n');
    assert.equal(description[0], c.build.description);
    assert.ok(description.length > 2, 'an extended description follows the synopsis');
    for (var line of description.slice(1)) assert.ok(line.startsWith(' ') && line.length <= 80, line);
  });

  test('depends on the package of every library the executables link, and on a font that covers Chinese',
    function () {
      var groups = c.dependency_groups(assert, fields.Depends);
      for (var file of c.installed_executables) {
        var needed = c.assert_depends_on_needed(assert, path.join(root, 'usr', file), groups);
        if (file === 'bin/velunor') assert.ok(needed.includes('libwebkit2gtk-4.1.so.0'), needed.join(' '));
        // The window and velunor-cli link the C++ library itself, not the C interface.
        assert.ok(!needed.includes('libvelunor.so.1'), file + ' needs libvelunor.so.1');
      }
      // dpkg-shlibdeps, not a hand-made list, puts in the lowest versions that provide the symbols used.
      var libc = groups.find(function (group) { return group[0].name === 'libc6'; });
      assert.ok(libc, 'a dependency on libc6: ' + fields.Depends);
      assert.match(libc[0].version, /^>= 2\.\d+$/);

      var fonts = groups.find(function (group) { return group.some(function (a) { return /^fonts-/.test(a.name); }); });
      assert.ok(fonts, 'a font dependency: ' + fields.Depends);
      // The first alternative is the one apt picks; it must hold a face for Simplified Chinese.
      var font_files = c.run_ok('dpkg-query', ['-L', fonts[0].name]).stdout.split('\n').filter(function (file) {
        return /\.(ttf|ttc|otf)$/.test(file);
      });
      assert.ok(font_files.length > 0, fonts[0].name + ' holds fonts');
      var languages = font_files.map(function (file) {
        return c.run_ok('fc-query', ['--format=%{lang}\n', file]).stdout;
      }).join('|');
      assert.ok(languages.split(/[|\n]/).includes('zh-cn'), fonts[0].name + ' covers ' + languages);
    });

  test('holds exactly the installed files under /usr, owned by root, with the usual modes', function () {
    var listing = c.run_ok('dpkg-deb', ['-c', deb]).stdout.split('\n').filter(Boolean).map(function (line) {
      var parts = line.split(/\s+/);
      return { mode: parts[0], owner: parts[1], path: parts.slice(5).join(' ') };
    });
    var files = listing.filter(function (item) { return !item.mode.startsWith('d'); });
    assert.deepEqual(files.map(function (item) { return item.path; }),
                     c.installed_files().map(function (file) { return './usr/' + file; }));
    for (var item of listing) {
      var executable = c.installed_executables.some(function (file) { return item.path === './usr/' + file; });
      var expected = item.mode.startsWith('d') ? 'drwxr-xr-x' : executable ? '-rwxr-xr-x' : '-rw-r--r--';
      assert.equal(item.mode, expected, item.path);
      assert.equal(item.owner, 'root/root', item.path);
    }
    for (var file of c.installed_executables) {
      assert.match(c.run_ok('file', ['-b', path.join(root, 'usr', file)]).stdout, /ELF .*, stripped/, file);
    }
  });

  test('unpacked, velunor-cli runs, man renders its page and bash-completion completes from it', function () {
    var usr = path.join(root, 'usr');
    c.assert_cli_runs(assert, usr);
    c.assert_cli_manual_renders(assert, usr);
    var completion = c.complete_cli(usr, ['velunor-cli mak', 'velunor-cli make --format ']);
    assert.equal(completion.file, path.join(usr, 'share/bash-completion/completions/velunor-cli'));
    assert.deepEqual(completion.replies, ['make', 'text csv jsonl json']);
  });

  test('lintian reports no error, and what it leaves behind stays in the build tree', function (t) {
    // Lintian leaves its index of the ELF files (mldbm-elf-XXXXXXXX) in TMPDIR when it ends.
    var lint_tmp = c.fresh_dir('lintian-tmp');
    var lint = c.run('lintian', ['--fail-on', 'error', '--display-info', deb],
                     { env: Object.assign({}, process.env, { TMPDIR: lint_tmp }) });
    assert.ok(fs.readdirSync(lint_tmp).length > 0, 'lintian left nothing in the TMPDIR it was given: does ' +
              'it still use TMPDIR, or has it stopped leaving its index behind?');
    var reports = lint.stdout.split('\n').filter(function (line) { return /^[EWIXPO]: /.test(line); });
    for (var report of reports) t.diagnostic(report);
    assert.deepEqual(reports.filter(function (line) { return line.startsWith('E: '); }), []);
    assert.equal(lint.code, 0, lint.stdout + lint.stderr);
  });

  describe('unpacked into a temporary root', function () {
    var home, display, app;

    before(async function () {
      home = h.temp_home('velunor-deb-');
      display = await h.start_display(home);
    });

    after(function () {
      return h.clean_up([
        function () { return h.stop(app); },
        function () { if (display) return display.stop(); },
        function () { if (home) home.remove(); }
      ]);
    });

    // The class part of the window's WM_CLASS, which launchers match against StartupWMClass.
    async function window_class(window) {
      var text = await h.xprop(display.env, window, 'WM_CLASS');
      var parts = /^WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)"$/m.exec(text);
      assert.ok(parts, text);
      return parts[2];
    }

    async function close(window) {
      await h.run('wmctrl', ['-i', '-c', String(window)], display.env);
      await h.wait_for('the window to close', async function () {
        var ids = await h.run('xdotool', ['search', '--onlyvisible', '--name', '^Velunor$'], display.env);
        return ids.stdout.trim() === '';
      });
      await h.stop(app);
      app = null;
    }

    test('starts from there and shows the window titled Velunor, whose class is the entry\'s StartupWMClass',
      async function () {
        var entry = c.read_desktop_entry(path.join(root, 'usr/share/applications', id + '.desktop'));
        app = h.start(path.join(root, 'usr/bin/velunor'), [],
                      { cwd: home.empty, env: display.env, stdio: ['ignore', 'pipe', 'pipe'] });
        var window = await h.find_window(display.env, 'Velunor');
        assert.match(await h.xprop(display.env, window, '_NET_WM_NAME'), /= "Velunor"$/m);
        assert.equal(await window_class(window), entry.StartupWMClass);
        await close(window);
      });

    test('gtk-launch finds the entry among the unpacked data and starts the unpacked executable', async function () {
      var env = Object.assign({}, display.env, {
        XDG_DATA_DIRS: path.join(root, 'usr/share') + ':/usr/share',
        PATH: path.join(root, 'usr/bin') + ':' + process.env.PATH
      });
      // The launched program stays in the launcher's process group, so stopping the group ends it.
      app = h.start('gtk-launch', [id], { cwd: home.empty, env: env, stdio: ['ignore', 'pipe', 'pipe'] });
      var window = await h.find_window(display.env, 'Velunor');
      var pid = /= (\d+)$/m.exec(await h.xprop(display.env, window, '_NET_WM_PID'));
      assert.ok(pid, 'the window names its process');
      assert.equal(fs.readlinkSync('/proc/' + pid[1] + '/exe'), path.join(root, 'usr/bin/velunor'));
      assert.deepEqual(await app.exited, { code: 0, signal: null }, app.stderr_text);
      await close(window);
    });
  });
});
