// `cmake --install` of the build tree, into a staging root under /usr and into a plain prefix: which files land
// where, and the desktop entry, the AppStream metadata, the icons and the documents as their tools read them;
// the C interface built against where it was installed.
'use strict';
var assert = require('node:assert/strict');
var fs = require('fs');
var path = require('path');
var zlib = require('zlib');
var { describe, test, before } = require('node:test');
var c = require('./common');

var id = c.build.identifier;

describe('the installed files', function () {
  // Every check runs on both layouts: a package's staging root under /usr, and a user's own prefix.
  var layouts = [];

  before(function () {
    var work = c.fresh_dir('install');
    var staging = path.join(work, 'staging');
    c.run_ok(c.build.cmake, ['--install', c.build.dir, '--prefix', '/usr'],
      { env: Object.assign({}, process.env, { DESTDIR: staging }) });
    var prefix = path.join(work, 'prefix');
    var env = Object.assign({}, process.env);
    delete env.DESTDIR;
    c.run_ok(c.build.cmake, ['--install', c.build.dir, '--prefix', prefix], { env: env });
    layouts.push({ name: 'DESTDIR under /usr', root: path.join(staging, 'usr') }, { name: 'prefix', root: prefix });
  });

  test('are the shipped executables, the entry, the icons, the metadata, the documents and the completion, the C ' +
       'interface\'s library, header and pkg-config file, and nothing else',
    function () {
      var library = c.library_files();
      var all = c.installed_files().concat(library.libvelunor1, library['libvelunor-dev']).sort();
      for (var layout of layouts) {
        assert.deepEqual(c.files_below(layout.root), all, layout.name);
        for (var file of all) {
          var mode = fs.statSync(path.join(layout.root, file)).mode & 0o777;
          assert.equal(mode, c.installed_executables.includes(file) ? 0o755 : 0o644, layout.name + ': ' + file);
        }
      }
    });

  test('the desktop entry passes desktop-file-validate and launches the installed executable with its icon',
    function () {
      for (var layout of layouts) {
        var file = path.join(layout.root, 'share/applications', id + '.desktop');
        var validated = c.run('desktop-file-validate', [file]);
        assert.equal(validated.code, 0, validated.stdout + validated.stderr);
        assert.equal(validated.stdout + validated.stderr, '', 'no warning and no hint');
        var entry = c.read_desktop_entry(file);
        assert.ok(fs.existsSync(path.join(layout.root, 'bin', entry.Exec)), 'Exec names the installed ' + entry.Exec);
        assert.equal(entry.Icon, id);
        assert.equal(entry.Name, 'Velunor');
        assert.equal(entry.Comment, c.build.description);
        assert.match(entry['Name[zh_CN]'], /\p{Script=Han}/u);
        assert.match(entry['Comment[zh_CN]'], /\p{Script=Han}/u);
        assert.equal(entry.Terminal, 'false');
        assert.ok(entry.Categories.split(';').includes('Development'), entry.Categories);
      }
    });

  test('the AppStream metadata passes appstreamcli validate and names the installed entry and executable',
    function () {
      for (var layout of layouts) {
        var file = path.join(layout.root, 'share/metainfo', id + '.metainfo.xml');
        var validated = c.run('appstreamcli', ['validate', '--no-net', '--no-color', file]);
        assert.equal(validated.code, 0, validated.stdout + validated.stderr);
        var xml = fs.readFileSync(file, 'utf8');
        var one = function (pattern) {
          var found = pattern.exec(xml);
          assert.ok(found, 'metadata holds ' + pattern);
          return found[1];
        };
        assert.equal(one(/<id>([^<]*)<\/id>/), id);
        assert.equal(one(/<summary>([^<]*)<\/summary>/), c.build.description);
        assert.equal(one(/<project_license>([^<]*)<\/project_license>/), 'MIT');
        assert.equal(one(/<release version="([^"]*)"/), c.build.version);
        var launchable = one(/<launchable type="desktop-id">([^<]*)<\/launchable>/);
        assert.ok(fs.existsSync(path.join(layout.root, 'share/applications', launchable)), launchable);
        var binary = one(/<binary>([^<]*)<\/binary>/);
        assert.ok(fs.existsSync(path.join(layout.root, 'bin', binary)), binary);
        assert.match(one(/<developer_name>([^<]*)<\/developer_name>/), /\S/);
        assert.match(xml, /<content_rating type="oars-1\.[01]"/);
      }
    });

  test('each icon is a PNG of the size its folder names', function () {
    for (var layout of layouts) {
      for (var size of [32, 128, 256]) {
        var file = path.join(layout.root, 'share/icons/hicolor', size + 'x' + size, 'apps', id + '.png');
        var bytes = fs.readFileSync(file);
        assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG', file);
        assert.deepEqual([bytes.readUInt32BE(16), bytes.readUInt32BE(20)], [size, size], file);
      }
    }
  });

  test('the documents: an MIT copyright that matches LICENSE, and a changelog and manual gzipped without a time stamp',
    function () {
      var root = layouts[0].root;
      var licence = fs.readFileSync(path.join(__dirname, '../../LICENSE'), 'utf8');
      assert.match(licence, /^MIT License\n\nCopyright \(c\) \d{4} The Velunor authors\n/);
      var copyright = fs.readFileSync(path.join(root, 'share/doc/velunor/copyright'), 'utf8');
      assert.match(copyright, /^Format: https:\/\/www\.debian\.org\/doc\/packaging-manuals\/copyright-format\/1\.0\/$/m);
      assert.match(copyright, /^Copyright: \d{4} The Velunor authors$/m);
      // The licence paragraph, unfolded, is the permission text of LICENSE word for word.
      var paragraph = /^License: Expat\n((?: .*\n?)+)/m.exec(copyright.split('\n\n').pop());
      assert.ok(paragraph, 'a stand-alone Expat licence paragraph');
      var unfolded = paragraph[1].split('\n').filter(Boolean).map(function (line) {
        return line === ' .' ? '' : line.slice(1);
      }).join('\n');
      assert.equal(unfolded.trim(), licence.slice(licence.indexOf('Permission is hereby granted')).trim());

      for (var doc of ['share/doc/velunor/changelog.gz', 'share/man/man1/velunor.1.gz',
                       'share/man/man1/velunor-cli.1.gz']) {
        var bytes = fs.readFileSync(path.join(root, doc));
        assert.equal(bytes.readUInt32LE(4), 0, doc + ' carries no modification time');
        var text = zlib.gunzipSync(bytes).toString('utf8');
        if (doc.endsWith('changelog.gz')) {
          assert.match(text.split('\n')[0], new RegExp('^velunor \\(' + c.build.version.replace(/\./g, '\\.') +
                                                       '\\) \\w+; urgency=\\w+$'));
        } else {
          assert.match(text, doc.includes('velunor-cli') ? /^\.TH VELUNOR-CLI 1 /m : /^\.TH VELUNOR 1 /m);
        }
      }
    });

  test('velunor.pc names the prefix each installation went under, and a C program builds against it and runs',
    function () {
      var lib = 'lib/' + c.multiarch;
      for (var layout of layouts) {
        var own = layout.name === 'prefix';
        var pc = path.join(layout.root, lib, 'pkgconfig');
        // The staging root holds a /usr installation, seen from inside it; the prefix is a folder of its own.
        var env = own ? { PKG_CONFIG_LIBDIR: pc }
                      : { PKG_CONFIG_LIBDIR: pc, PKG_CONFIG_SYSROOT_DIR: path.dirname(layout.root) };
        var text = fs.readFileSync(path.join(pc, 'velunor.pc'), 'utf8');
        assert.ok(text.split('\n').includes('prefix=' + (own ? layout.root : '/usr')), layout.name + ':\n' + text);
        var dir = c.fresh_dir('install-c-' + (own ? 'prefix' : 'staging'));
        var built = c.build_c_program(assert, dir, env, path.join(layout.root, lib));
        assert.equal(built.flags, '-I' + path.join(layout.root, 'include') + ' -L' + path.join(layout.root, lib) +
                     ' -lvelunor', layout.name);
        assert.equal(built.library, path.join(layout.root, lib, 'libvelunor.so.1'), layout.name);
        assert.equal(built.run.code, 0, built.run.stdout + built.run.stderr);
        assert.match(built.run.stdout, /^\d+ passed, 0 failed$/m);
      }
    });

  test('velunor-cli runs, its manual page renders through man, and bash-completion loads its completion', function () {
    for (var layout of layouts) {
      c.assert_cli_runs(assert, layout.root);
      c.assert_cli_manual_renders(assert, layout.root);
      var completion = c.complete_cli(layout.root, ['velunor-cli ch', 'velunor-cli check --format j',
                                                    'velunor-cli make --sex ', 'velunor-cli regions --']);
      assert.equal(completion.file, path.join(layout.root, 'share/bash-completion/completions/velunor-cli'));
      assert.deepEqual(completion.replies, ['check', 'jsonl json', 'male female', '--as-of --format --bom --lang --help --codes'],
                       layout.name);
    }
  });
});
