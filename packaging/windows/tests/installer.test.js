// The Windows installer under Wine on Xvfb, in a Wine prefix of its own: the silent install's files, shortcut and
// uninstall entry, the runtime check and its offer of the download page, installing again, the Start-menu
// shortcut starting Velunor, a folder of the user's refused, and the silent uninstall that takes away what it
// installed and nothing of the user's; the PATH option, which puts the install folder on the user's own PATH for
// velunor-cli and takes it off again.
'use strict';
var assert = require('node:assert/strict');
var fs = require('fs');
var path = require('path');
var { describe, test, before, after } = require('node:test');
var h = require('../../../tests/support/desktop');
var wine = require('../../../tests/support/wine');

var setup = process.env.VELUNOR_SETUP;
var dist_dir = process.env.VELUNOR_DIST_DIR;
var standin_dll = process.env.VELUNOR_STANDIN_DLL;
var setting_listener = process.env.VELUNOR_SETTING_LISTENER;
var link_recorder = process.env.VELUNOR_LINK_RECORDER;
var oldest_runtime = process.env.VELUNOR_WEBVIEW2_OLDEST;
var version = process.env.VELUNOR_VERSION;
var source_dir = path.resolve(__dirname, '../../..');
var wine64 = process.env.WINE64 || 'wine64';
var python3 = process.env.PYTHON3 || 'python3';

// Every file the installer puts in the install folder but its own, and where it comes from.
var shipped = {
  'velunor.exe': path.join(dist_dir, 'velunor.exe'),
  'velunor-cli.exe': path.join(dist_dir, 'velunor-cli.exe'),
  'WebView2Loader.dll': path.join(dist_dir, 'WebView2Loader.dll'),
  'WebView2Loader.LICENSE.txt': path.join(dist_dir, 'WebView2Loader.LICENSE.txt'),
  'LICENSE': path.join(source_dir, 'LICENSE'),
  'DATA-LICENSE': path.join(source_dir, 'DATA-LICENSE')
};

var entry_key = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\io.velunor.app';
var environment_key = 'HKCU\\Environment';
// The Evergreen runtime's client key as its (32-bit) updater writes it: per machine in the 32-bit view, which
// a 64-bit program sees under WOW6432Node; per user in the user's Software.
var runtime_client = 'Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}';
var runtime_keys = {
  machine: { key: 'HKLM\\SOFTWARE\\' + runtime_client, view: '/reg:32' },
  user: { key: 'HKCU\\Software\\' + runtime_client, view: '/reg:64' }
};
var runtime_url = 'https://developer.microsoft.com/microsoft-edge/webview2/';
var runtime_missing = {
  en: 'Velunor needs the Microsoft Edge WebView2 Runtime ' + oldest_runtime + ' or newer, which is not installed on ' +
      'this computer. Windows 11 and current Windows 10 already have it. Microsoft offers it (the Evergreen ' +
      'Bootstrapper) at ' + runtime_url,
  zh: 'Velunor 需要 Microsoft Edge WebView2 运行时 ' + oldest_runtime + ' 或更新版本，但这台电脑上没有安装。' +
      'Windows 11 和较新的 Windows 10 已经自带该运行时。可在 Microsoft 的网站获取（Evergreen Bootstrapper）：' +
      runtime_url
};
var runtime_found = {
  en: { machine: 'Microsoft Edge WebView2 Runtime VERSION found (installed for all users).',
        user: 'Microsoft Edge WebView2 Runtime VERSION found (installed for this user).' },
  zh: { machine: '已找到 Microsoft Edge WebView2 运行时 VERSION（为所有用户安装）。',
        user: '已找到 Microsoft Edge WebView2 运行时 VERSION（为当前用户安装）。' }
};
var runtime_too_old = {
  en: { machine: 'Microsoft Edge WebView2 Runtime VERSION found (installed for all users), older than ' +
                 oldest_runtime + ', the oldest Velunor runs on.',
        user: 'Microsoft Edge WebView2 Runtime VERSION found (installed for this user), older than ' +
              oldest_runtime + ', the oldest Velunor runs on.' },
  zh: { user: '已找到 Microsoft Edge WebView2 运行时 VERSION（为当前用户安装），但它早于 Velunor 所需的最低版本 ' +
              oldest_runtime + '。' }
};

// A Windows program writes its text streams with CRLF line ends.
var failure_line = /^velunor: running the application failed: \S[^\r\n]*\r?\n$/;

// The link target, working folder and icon of a shell link (.lnk) file: its LinkInfo's local base path and its
// string data, as the shell link format lays them out.
function read_shortcut(file) {
  var data = fs.readFileSync(file);
  assert.equal(data.readUInt32LE(0), 0x4c, 'a shell link header');
  var flags = data.readUInt32LE(0x14);
  var at = 0x4c;
  if (flags & 0x1) at += 2 + data.readUInt16LE(at); // the item ID list
  var link = {};
  if (flags & 0x2) {
    var info = data.subarray(at, at + data.readUInt32LE(at));
    // A header of 0x24 bytes or more may add a UTF-16 copy of the path; the ANSI one is always there.
    var wide_at = info.readUInt32LE(4) >= 0x24 ? info.readUInt32LE(0x1c) : 0;
    if (wide_at) {
      var end = wide_at;
      while (info.readUInt16LE(end) !== 0) end += 2;
      link.target = info.subarray(wide_at, end).toString('utf16le');
    } else {
      var base_at = info.readUInt32LE(0x10);
      link.target = info.subarray(base_at, info.indexOf(0, base_at)).toString('latin1');
    }
    at += info.length;
  }
  var unicode = flags & 0x80;
  [[0x4, 'name'], [0x8, 'relative_path'], [0x10, 'working_dir'], [0x20, 'arguments'], [0x40, 'icon']]
    .forEach(function (field) {
      if (!(flags & field[0])) return;
      var count = data.readUInt16LE(at);
      var bytes = count * (unicode ? 2 : 1);
      // Wine counts a terminating NUL into the length, which Windows leaves out.
      link[field[1]] = data.subarray(at + 2, at + 2 + bytes).toString(unicode ? 'utf16le' : 'latin1')
        .replace(/\0$/, '');
      at += 2 + bytes;
    });
  return link;
}

// The images of an .ico file, each as its bytes.
function icon_images(file) {
  var data = fs.readFileSync(file);
  var images = [];
  for (var i = 0; i < data.readUInt16LE(4); i++) {
    var size = data.readUInt32LE(6 + 16 * i + 8);
    var offset = data.readUInt32LE(6 + 16 * i + 12);
    images.push(data.subarray(offset, offset + size));
  }
  return images;
}

describe('the Windows installer under Wine', function () {
  var home, display, session, env, locale_dir;
  var install_dir, shortcut, profile;

  // The Windows name of a path in the prefix's C: drive.
  function windows_path(file) {
    return 'C:\\' + path.relative(session.drive_c, file).split(path.sep).join('\\');
  }

  // A Windows program with arguments, run to its end from an empty folder: {code, stderr}.
  function run(file, args, extra_env) {
    return session.run(file, args, { env: Object.assign({}, env, extra_env), cwd: home.empty });
  }

  async function reg(args) {
    var result = await h.run(wine64, ['reg'].concat(args), env, 60000);
    assert.equal(result.code, 0, 'reg ' + args.join(' ') + ': ' + result.stdout + result.stderr);
  }

  // The values of a registry key, {name: {type, data}}, or null when there is no such key.
  async function reg_values(key) {
    var result = await h.run(wine64, ['reg', 'query', key], env, 60000);
    if (result.code !== 0) return null;
    var values = {};
    result.stdout.split(/\r?\n/).forEach(function (line) {
      var match = /^ {4}(\S+) {4}(REG_\w+) {4}(.*)$/.exec(line);
      if (match) values[match[1]] = { type: match[2], data: match[3] };
    });
    return values;
  }

  function install_log(dir) {
    var text = fs.readFileSync(path.join(dir || install_dir, 'install.log')).toString('utf16le');
    assert.equal(text[0], '\ufeff', 'install.log opens with a byte-order mark');
    return text.slice(1).split('\r\n').filter(Boolean);
  }

  async function silent_install(args, extra_env) {
    var result = await run(setup, ['/S'].concat(args || []), extra_env);
    assert.equal(result.code, 0, 'the silent install failed: ' + result.stderr);
  }

  // No install folder, shortcut or uninstall entry, whatever an earlier test left.
  async function uninstalled() {
    fs.rmSync(install_dir, { recursive: true, force: true });
    fs.rmSync(shortcut, { force: true });
    await h.run(wine64, ['reg', 'delete', entry_key, '/f'], env, 60000);
  }

  // Every file, the shortcut and the uninstall entry in place, for an install into `dir`.
  async function assert_installed(dir) {
    var dir_name = windows_path(dir);
    assert.deepEqual(fs.readdirSync(dir).sort(),
      Object.keys(shipped).concat(['install.log', 'uninstall.exe']).sort());
    Object.keys(shipped).forEach(function (name) {
      assert.ok(fs.readFileSync(path.join(dir, name)).equals(fs.readFileSync(shipped[name])), name + ' as shipped');
    });
    var uninstaller = fs.readFileSync(path.join(dir, 'uninstall.exe'));
    assert.equal(uninstaller.subarray(0, 2).toString(), 'MZ');
    icon_images(path.join(source_dir, 'host', 'icons', 'icon.ico')).forEach(function (image, i) {
      assert.ok(uninstaller.indexOf(image) >= 0, 'the uninstaller carries image ' + i + ' of icon.ico');
    });

    var link = read_shortcut(shortcut);
    assert.equal(link.target, dir_name + '\\velunor.exe', 'the shortcut\'s target');
    assert.equal(link.working_dir, dir_name, 'the shortcut\'s working folder');
    assert.equal(link.icon, dir_name + '\\velunor.exe', 'the shortcut\'s icon');
    assert.equal(link.arguments || '', '', 'the shortcut\'s arguments');

    var values = await reg_values(entry_key);
    assert.ok(values, 'no uninstall entry ' + entry_key);
    var size = values.EstimatedSize;
    delete values.EstimatedSize;
    assert.deepEqual(values, {
      DisplayName: { type: 'REG_SZ', data: 'Velunor' },
      DisplayVersion: { type: 'REG_SZ', data: version },
      Publisher: { type: 'REG_SZ', data: 'The Velunor authors' },
      DisplayIcon: { type: 'REG_SZ', data: dir_name + '\\velunor.exe' },
      InstallLocation: { type: 'REG_SZ', data: dir_name },
      UninstallString: { type: 'REG_SZ', data: '"' + dir_name + '\\uninstall.exe"' },
      QuietUninstallString: { type: 'REG_SZ', data: '"' + dir_name + '\\uninstall.exe" /S' },
      NoModify: { type: 'REG_DWORD', data: '0x1' },
      NoRepair: { type: 'REG_DWORD', data: '0x1' }
    });
    assert.equal(size.type, 'REG_DWORD');
    var bytes = fs.readdirSync(dir).reduce(function (sum, name) { return sum + fs.statSync(path.join(dir, name)).size; }, 0);
    // In KiB; the log is still being written when the size is taken.
    assert.ok(Math.abs(Number(size.data) - bytes / 1024) < 4, 'EstimatedSize ' + size.data + ' for ' + bytes + ' bytes');

    var log = install_log(dir);
    assert.equal(log[0], 'Installing Velunor ' + version + ' into ' + dir_name);
    assert.equal(log[log.length - 1], 'Velunor ' + version + ' is installed.');
  }

  async function set_runtime(where, pv) {
    var key = runtime_keys[where];
    if (pv === undefined) {
      await h.run(wine64, ['reg', 'delete', key.key, '/f', key.view], env, 60000);
    } else {
      await reg(['add', key.key, '/v', 'pv', '/t', 'REG_SZ', '/d', pv, '/f', key.view]);
    }
  }

  // The links the prefix's default handler of web links was asked to open, one a line.
  var opened_links;

  before(async function () {
    home = h.temp_home('velunor-installer-');
    display = await h.start_display(home);
    session = await wine.start_session(home, display.env);
    env = session.env;
    // The recorder stands in for the browser (Wine reads the classes of the machine, not the user's own).
    var recorder_dir = path.join(session.drive_c, 'recorder');
    fs.mkdirSync(recorder_dir);
    fs.copyFileSync(link_recorder, path.join(recorder_dir, 'link_recorder.exe'));
    opened_links = path.join(recorder_dir, 'links.txt');
    for (var scheme of ['http', 'https']) {
      await reg(['add', 'HKCR\\' + scheme + '\\shell\\open\\command', '/ve', '/d',
                 '"C:\\recorder\\link_recorder.exe" "%1"', '/f']);
    }
    install_dir = path.join(session.local_app_data, 'Programs', 'Velunor');
    var roaming = path.join(path.dirname(session.local_app_data), 'Roaming');
    shortcut = path.join(roaming, 'Microsoft', 'Windows', 'Start Menu', 'Programs', 'Velunor.lnk');
    profile = path.join(session.local_app_data, 'io.velunor.app');
    // A Chinese system: Wine takes its language from the C library's locale, made here for the test alone.
    locale_dir = path.join(home.root, 'locale');
    fs.mkdirSync(locale_dir);
    var made = await h.run('localedef', ['-i', 'zh_CN', '-f', 'UTF-8', path.join(locale_dir, 'zh_CN.UTF-8')],
                           env, 120000);
    assert.ok(fs.existsSync(path.join(locale_dir, 'zh_CN.UTF-8')), 'localedef: ' + made.stderr);
  });

  after(function () {
    return h.clean_up([
      function () { if (session) return session.stop(); },
      function () { if (display) return display.stop(); },
      function () { if (home) home.remove(); }
    ]);
  });

  test('a silent install puts every file, the shortcut and the uninstall entry in place', async function () {
    await uninstalled();
    await silent_install();
    await assert_installed(install_dir);
  });

  test('the runtime check: the found runtime and its version in the log, or the note that it is missing or too ' +
       'old; a silent install opens no page', async function () {
      var chinese = { LANG: 'zh_CN.UTF-8', LOCPATH: locale_dir };
      // Around the oldest runtime the exe runs on; versions compare part by part as numbers, so a shorter major
      // is older and a longer one newer, whatever their text.
      var parts = oldest_runtime.split('.').map(Number);
      assert.equal(parts.length, 4, oldest_runtime);
      assert.ok(parts[0] >= 10 && parts[3] > 0, 'the cases below assume two digits of major and a build past 0');
      var one_below = parts.slice(0, 3).concat(parts[3] - 1).join('.');
      var one_above = parts.slice(0, 3).concat(parts[3] + 1).join('.');
      var shorter_major = '9'.repeat(String(parts[0]).length - 1) + '.0.0.0';
      var longer_major = '1' + '0'.repeat(String(parts[0]).length) + '.0.0.0';
      function old(where, pv, lang) { return runtime_too_old[lang || 'en'][where].replace('VERSION', pv); }
      var cases = [
        { name: 'none', expect: runtime_missing.en },
        { name: 'none, on a Chinese system', lang: chinese, expect: runtime_missing.zh },
        { name: 'per machine', machine: '120.0.2210.91', expect: runtime_found.en.machine.replace('VERSION', '120.0.2210.91') },
        { name: 'per user', user: '121.0.2277.83', expect: runtime_found.en.user.replace('VERSION', '121.0.2277.83') },
        { name: 'both', machine: '120.0.2210.91', user: '121.0.2277.83',
          expect: runtime_found.en.machine.replace('VERSION', '120.0.2210.91') },
        { name: 'per machine 0.0.0.0', machine: '0.0.0.0', expect: runtime_missing.en },
        { name: 'per user 0.0.0.0, per machine empty', machine: '', user: '0.0.0.0', expect: runtime_missing.en },
        { name: 'per machine 0.0.0.0, per user', machine: '0.0.0.0', user: '121.0.2277.83',
          expect: runtime_found.en.user.replace('VERSION', '121.0.2277.83') },
        { name: 'per user, on a Chinese system', user: '121.0.2277.83', lang: chinese,
          expect: runtime_found.zh.user.replace('VERSION', '121.0.2277.83') },
        { name: 'per machine, the oldest', machine: oldest_runtime,
          expect: runtime_found.en.machine.replace('VERSION', oldest_runtime) },
        { name: 'per machine, one build older', machine: one_below,
          expect: [old('machine', one_below), runtime_missing.en] },
        { name: 'per user, a shorter major', user: shorter_major,
          expect: [old('user', shorter_major), runtime_missing.en] },
        { name: 'per user, a shorter major, on a Chinese system', user: shorter_major, lang: chinese,
          expect: [old('user', shorter_major, 'zh'), runtime_missing.zh] },
        { name: 'per machine too old, per user one build newer', machine: one_below, user: one_above,
          expect: [old('machine', one_below), runtime_found.en.user.replace('VERSION', one_above)] },
        { name: 'per user, a longer major', user: longer_major,
          expect: runtime_found.en.user.replace('VERSION', longer_major) }
      ];
      var runtime_line = /WebView2/;
      try {
        for (var c of cases) {
          await set_runtime('machine', c.machine);
          await set_runtime('user', c.user);
          await silent_install([], c.lang);
          assert.deepEqual(install_log().filter(function (line) { return runtime_line.test(line); }),
                           [].concat(c.expect), c.name);
        }
        assert.ok(!fs.existsSync(opened_links), 'a silent install opened a page');
      } finally {
        await set_runtime('machine', undefined);
        await set_runtime('user', undefined);
      }
    });

  // The visible window titled Velunor, and the Windows command line of the process that shows it.
  async function velunor_window() {
    var id = await h.find_window(env, 'Velunor');
    var pid = Number(/= (\d+)$/m.exec(await h.xprop(env, id, '_NET_WM_PID'))[1]);
    return { id: id, pid: pid, command: fs.readFileSync('/proc/' + pid + '/cmdline', 'utf8').replace(/\0+$/, '') };
  }

  test('the Start-menu shortcut starts the installed Velunor; installing or uninstalling while it runs changes ' +
       'nothing', async function () {
    await uninstalled();
    await silent_install();
    // The stand-in plays the runtime (Wine has none) from the installed loader's place.
    fs.copyFileSync(standin_dll, path.join(install_dir, 'WebView2Loader.dll'));
    var standin_log = path.join(home.root, 'standin.log');
    var opened = await run('start', [windows_path(shortcut)], { VELUNOR_STANDIN_LOG: standin_log });
    assert.equal(opened.code, 0, 'start: ' + opened.stderr);
    var window = await velunor_window();
    try {
      assert.equal(window.command.toLowerCase(), windows_path(path.join(install_dir, 'velunor.exe')).toLowerCase());
      await h.wait_for('the stand-in\'s environment', function () {
        return fs.existsSync(standin_log) &&
          fs.readFileSync(standin_log, 'utf8').indexOf('profile=' + windows_path(profile) + '\n') >= 0;
      }, 30000);

      // The running exe and its loader cannot be replaced: the install fails and says why.
      var again = await run(setup, ['/S']);
      assert.equal(again.code, 2, 'a silent install over the running Velunor');
      assert.deepEqual(install_log().slice(1), ['Velunor could not be installed: files in ' + windows_path(install_dir) +
        ' are in use (is Velunor running?). Close Velunor and run the installer again.']);
      // The uninstaller in its own folder (_?=) rather than from its copy in the temporary folder, to see its end.
      var removing = await run(path.join(install_dir, 'uninstall.exe'), ['/S', '_?=' + windows_path(install_dir)]);
      assert.equal(removing.code, 2, 'a silent uninstall of the running Velunor');
      assert.ok(fs.existsSync(shortcut), 'the shortcut stays');
      assert.ok(await reg_values(entry_key), 'the uninstall entry stays');
      assert.ok(fs.existsSync(path.join(install_dir, 'uninstall.exe')), 'the uninstaller stays');
    } finally {
      await h.run('wmctrl', ['-i', '-c', String(window.id)], env);
      await h.wait_for('Velunor to end', function () { return !fs.existsSync('/proc/' + window.pid); }, 30000);
    }
    await silent_install();
    await assert_installed(install_dir);
  });

  test('the silent uninstall removes every file, the shortcut, the entry and the folder, and keeps the profile',
    async function () {
      await uninstalled();
      await silent_install();
      fs.mkdirSync(profile, { recursive: true });
      fs.writeFileSync(path.join(profile, 'kept.txt'), 'the user\'s\n');
      // As Settings runs it: the entry's own command line.
      var command = /^"([^"]+)" (.*)$/.exec((await reg_values(entry_key)).QuietUninstallString.data);
      var result = await run(command[1], command[2].split(' '));
      assert.equal(result.code, 0, 'uninstall: ' + result.stderr);
      // The uninstaller works from a copy of itself in the temporary folder and returns at once; the folder is
      // the last thing it removes.
      await h.wait_for('the install folder to go', function () { return !fs.existsSync(install_dir); }, 60000);
      assert.ok(!fs.existsSync(shortcut), 'the shortcut is gone');
      assert.equal(await reg_values(entry_key), null, 'the uninstall entry is gone');
      assert.ok(fs.existsSync(path.dirname(install_dir)), 'the user\'s Programs folder stays');
      assert.equal(fs.readFileSync(path.join(profile, 'kept.txt'), 'utf8'), 'the user\'s\n');
      fs.rmSync(profile, { recursive: true, force: true });
    });

  // A digest of what the screen shows inside window `id`, to see a page of the installer give way to the next.
  async function picture(id) {
    var box = await h.geometry(env, id);
    var grab = await h.run(python3, ['-c', 'import hashlib, sys\nfrom PIL import ImageGrab\n' +
      'image = ImageGrab.grab(bbox=tuple(int(n) for n in sys.argv[1:5]), xdisplay=sys.argv[5])\n' +
      'print(hashlib.sha256(image.tobytes()).hexdigest())',
      String(box.x), String(box.y), String(box.x + box.width), String(box.y + box.height), env.DISPLAY], env);
    assert.equal(grab.code, 0, 'grabbing the screen: ' + grab.stderr);
    return grab.stdout.trim();
  }

  async function press_key(id, key) {
    await h.run('xdotool', ['windowactivate', '--sync', String(id), 'key', '--clearmodifiers', key], env);
  }

  function press_return(id) { return press_key(id, 'Return'); }

  // The one message box over the installer's window `id`, once it shows.
  function message_box(id) {
    return h.wait_for('the message box over the installer', async function () {
      var boxes = await h.transients_of(env, id);
      return boxes.length === 1 ? boxes[0] : null;
    }, 30000);
  }

  // The installer started as a user starts it, with its welcome page passed by Return: {installer, id}.
  async function start_interactive(args) {
    var installer = h.start(wine64, [setup].concat(args || []), { env: env, cwd: home.empty, stdio: 'ignore' });
    try {
      var id = await h.find_window(env, 'Velunor Setup');
      var welcome = await picture(id);
      await press_return(id);
      await h.wait_for('the folder page', async function () { return (await picture(id)) !== welcome; }, 30000);
      return { installer: installer, id: id };
    } catch (error) {
      await h.stop(installer);
      throw error;
    }
  }

  // Through the pages with the Return key, as a user takes the defaults: welcome, folder, install, finish. With
  // no runtime, the install stops at a Yes/No box over the installer until it is answered by `answer`, a key
  // (Return for Yes, the default button; n for No). `args` are the installer's own.
  async function interactive_install(answer, args) {
    var started = await start_interactive(args);
    var installer = started.installer;
    var id = started.id;
    try {
      await press_return(id);
      var log = path.join(install_dir, 'install.log');
      var done = 'Velunor ' + version + ' is installed.';
      if (answer) {
        var box = await message_box(id);
        assert.match(await h.xprop(env, box, '_NET_WM_NAME'), /= "Velunor Setup"$/m);
        // The install waits for the answer: the log is not finished yet.
        assert.ok(install_log().indexOf(done) < 0, 'the install went on past the box');
        await press_key(box, answer);
      }
      // With a runtime nothing holds the install, so its log ends without a key pressed.
      await h.wait_for('the install to finish', function () {
        return fs.existsSync(log) && install_log().indexOf(done) >= 0;
      }, 30000);
      // Return on the finish page ends the installer (a press that comes while the last page is still on its
      // way only moves it there).
      var ended = await h.wait_for('the installer to end', async function () {
        var end = await wine.ended_within(installer, 1000);
        if (!end) await press_return(id).catch(function () {});
        return end;
      }, 30000);
      assert.equal(ended.code, 0);
    } finally {
      await h.stop(installer);
    }
  }

  test('an interactive install: with the runtime missing or too old, a box that opens the download page on Yes ' +
       'and nothing on No; none when it is there', async function () {
    fs.rmSync(opened_links, { force: true });
    await uninstalled();
    await interactive_install('n');
    await assert_installed(install_dir);
    assert.ok(install_log().indexOf(runtime_missing.en) >= 0);

    await uninstalled();
    var too_old = oldest_runtime.split('.').map(Number);
    too_old[3] -= 1;
    try {
      await set_runtime('user', too_old.join('.'));
      await interactive_install('Return');
    } finally {
      await set_runtime('user', undefined);
    }
    await assert_installed(install_dir);
    assert.ok(install_log().indexOf(runtime_missing.en) >= 0);
    // Opened once, by the Yes; the No before it opened nothing.
    await h.wait_for('the download page to be opened', function () { return fs.existsSync(opened_links); }, 30000);
    assert.deepEqual(fs.readFileSync(opened_links, 'utf8').split('\n').filter(Boolean), [runtime_url]);
    fs.rmSync(opened_links);

    await uninstalled();
    try {
      await set_runtime('machine', '120.0.2210.91');
      await interactive_install(null);
    } finally {
      await set_runtime('machine', undefined);
    }
    await assert_installed(install_dir);
    assert.ok(install_log().indexOf(runtime_found.en.machine.replace('VERSION', '120.0.2210.91')) >= 0);
    assert.ok(!fs.existsSync(opened_links), 'an install with the runtime opened a page');
  });

  // Every file of a folder and its bytes, {name: text}.
  function contents(dir) {
    var files = {};
    fs.readdirSync(dir).forEach(function (name) { files[name] = fs.readFileSync(path.join(dir, name), 'latin1'); });
    return files;
  }

  test('a folder of the user\'s that holds files and no Velunor is refused, on the folder page and silently, ' +
       'with nothing written into it', async function () {
    await uninstalled();
    var folder = path.join(session.drive_c, 'Work');
    fs.rmSync(folder, { recursive: true, force: true });
    fs.mkdirSync(folder);
    // Files of the user's under names the installer uses, and one of its own.
    var users = { 'LICENSE': 'the user\'s licence\n', 'install.log': 'the user\'s log\n', 'notes.txt': 'notes\n' };
    Object.keys(users).forEach(function (name) { fs.writeFileSync(path.join(folder, name), users[name]); });

    var silent = await run(setup, ['/S', '/D=' + windows_path(folder)]);
    assert.equal(silent.code, 2, 'a silent install into the user\'s folder ends as aborted');
    assert.deepEqual(contents(folder), users);

    // Return on the folder page (filled in from /D=) brings a box; once it is answered the page is still there,
    // and Return brings the box again.
    var started = await start_interactive(['/D=' + windows_path(folder)]);
    try {
      for (var attempt = 0; attempt < 2; attempt++) {
        await press_return(started.id);
        var box = await message_box(started.id);
        await press_return(box);
        await h.wait_for('the box to go', async function () {
          return (await h.transients_of(env, started.id)).length === 0;
        }, 30000);
      }
      assert.equal(await wine.ended_within(started.installer, 0), null, 'the installer stays on the folder page');
    } finally {
      await h.stop(started.installer);
    }
    assert.deepEqual(contents(folder), users);
    assert.ok(!fs.existsSync(shortcut), 'no shortcut');
    assert.equal(await reg_values(entry_key), null, 'no uninstall entry');
    fs.rmSync(folder, { recursive: true, force: true });
  });

  test('uninstalling from a folder of the user\'s choosing takes away what was installed and nothing of the ' +
       'user\'s', async function () {
    await uninstalled();
    var chosen = path.join(session.drive_c, 'Tools', 'Generators');
    fs.rmSync(path.dirname(chosen), { recursive: true, force: true });
    fs.mkdirSync(chosen, { recursive: true });
    // An empty folder of the user's is used as it is.
    await silent_install(['/D=' + windows_path(chosen)]);
    await assert_installed(chosen);
    fs.writeFileSync(path.join(chosen, 'notes.txt'), 'the user\'s\n');

    // In its own folder (_?=) the uninstaller ends when it is done, and cannot remove itself.
    var result = await run(path.join(chosen, 'uninstall.exe'), ['/S', '_?=' + windows_path(chosen)]);
    assert.equal(result.code, 0, 'uninstall: ' + result.stderr);
    assert.deepEqual(fs.readdirSync(chosen).sort(), ['notes.txt', 'uninstall.exe']);
    assert.equal(fs.readFileSync(path.join(chosen, 'notes.txt'), 'utf8'), 'the user\'s\n');
    assert.ok(!fs.existsSync(shortcut), 'the shortcut is gone');
    assert.equal(await reg_values(entry_key), null, 'the uninstall entry is gone');
    fs.rmSync(path.dirname(chosen), { recursive: true, force: true });
  });

  test('a second install over the first puts back what was changed, where the first one went', async function () {
    await uninstalled();
    var elsewhere = path.join(session.drive_c, 'Apps', 'Velunor');
    fs.rmSync(elsewhere, { recursive: true, force: true });
    // /D= is the folder picked on the directory page.
    await silent_install(['/D=' + windows_path(elsewhere)]);
    await assert_installed(elsewhere);

    fs.writeFileSync(path.join(elsewhere, 'velunor.exe'), 'damaged\n');
    fs.rmSync(path.join(elsewhere, 'LICENSE'));
    fs.rmSync(shortcut);
    await reg(['delete', entry_key, '/v', 'DisplayVersion', '/f']);
    await silent_install();
    await assert_installed(elsewhere);
    assert.ok(!fs.existsSync(install_dir), 'nothing in the default folder');
    fs.rmSync(elsewhere, { recursive: true, force: true });
  });
  // The user's Path value as stored, {type, data}, or null when there is none (the key itself is always there).
  async function user_path() {
    var result = await h.run(wine64, ['reg', 'query', environment_key], env, 60000);
    assert.equal(result.code, 0, 'reg query ' + environment_key + ': ' + result.stdout + result.stderr);
    var match = /^ {4}Path {4}(REG_\w+) {4}(.*)$/m.exec(result.stdout.replace(/\r/g, ''));
    return match ? { type: match[1], data: match[2] } : null;
  }

  async function set_user_path(value) {
    if (value === null) {
      await h.run(wine64, ['reg', 'delete', environment_key, '/v', 'Path', '/f'], env, 60000);
    } else {
      await reg(['add', environment_key, '/v', 'Path', '/t', value.type, '/d', value.data, '/f']);
    }
    assert.deepEqual(await user_path(), value, 'the user\'s Path set up');
  }

  // The uninstaller run in its own folder, so that it has ended when this returns.
  async function uninstall_in_place() {
    var result = await run(path.join(install_dir, 'uninstall.exe'), ['/S', '_?=' + windows_path(install_dir)]);
    assert.equal(result.code, 0, 'uninstall: ' + result.stderr);
  }

  test('the PATH option adds exactly the install folder, once, and the uninstall takes just that entry away',
    async function () {
      var dir = windows_path(install_dir);
      var cases = [
        { name: 'no Path yet', before: null, after: { type: 'REG_EXPAND_SZ', data: dir } },
        { name: 'an entry of the user\'s, to be expanded',
          before: { type: 'REG_EXPAND_SZ', data: '%USERPROFILE%\\bin' },
          after: { type: 'REG_EXPAND_SZ', data: '%USERPROFILE%\\bin;' + dir } },
        { name: 'a plain string with a ";" at its end', before: { type: 'REG_SZ', data: 'C:\\Tools;' },
          after: { type: 'REG_SZ', data: 'C:\\Tools;' + dir + ';' } },
        { name: 'two entries and an empty one',
          before: { type: 'REG_EXPAND_SZ', data: 'C:\\Tools;;%USERPROFILE%\\bin' },
          after: { type: 'REG_EXPAND_SZ', data: 'C:\\Tools;;%USERPROFILE%\\bin;' + dir } }
      ];
      try {
        for (var c of cases) {
          await uninstalled();
          await set_user_path(c.before);
          await silent_install(['/ADDTOPATH']);
          await assert_installed(install_dir);
          assert.deepEqual(await user_path(), c.after, c.name + ': after the install');
          assert.ok(install_log().indexOf('Added ' + dir + ' to the user\'s PATH (HKCU\\Environment)') >= 0, c.name);

          await silent_install(['/ADDTOPATH']);
          assert.deepEqual(await user_path(), c.after, c.name + ': after a second install');
          assert.ok(install_log().indexOf('The user\'s PATH already holds ' + dir) >= 0, c.name);

          await uninstall_in_place();
          assert.deepEqual(await user_path(), c.before, c.name + ': after the uninstall');
        }
      } finally {
        await set_user_path(null);
      }
    });

  test('without the option the user\'s PATH stays as it is, through install and uninstall', async function () {
    var dir = windows_path(install_dir);
    var cases = [
      { name: 'no Path', before: null },
      { name: 'an entry of the user\'s', before: { type: 'REG_EXPAND_SZ', data: '%USERPROFILE%\\bin;C:\\Tools;' } }
    ];
    try {
      for (var c of cases) {
        await uninstalled();
        await set_user_path(c.before);
        await silent_install();
        assert.deepEqual(await user_path(), c.before, c.name + ': after the install');
        assert.deepEqual(install_log().filter(function (line) { return /PATH/.test(line); }), [], c.name);
        await uninstall_in_place();
        assert.deepEqual(await user_path(), c.before, c.name + ': after the uninstall');
      }
      // The folder the user put there by hand (with a backslash at its end) is not added again; being the
      // install folder's, it goes with the uninstall.
      await uninstalled();
      await set_user_path({ type: 'REG_EXPAND_SZ', data: dir + '\\;C:\\Tools' });
      await silent_install(['/ADDTOPATH']);
      assert.deepEqual(await user_path(), { type: 'REG_EXPAND_SZ', data: dir + '\\;C:\\Tools' });
      await uninstall_in_place();
      assert.deepEqual(await user_path(), { type: 'REG_EXPAND_SZ', data: 'C:\\Tools' });
    } finally {
      await set_user_path(null);
    }
  });

  test('a PATH longer than the installer can rewrite is left whole, and the log says what to do', async function () {
    var dir = windows_path(install_dir);
    // Entries of 40 characters up to 1100 in all: past the installer's 1024-character strings.
    var entries = [];
    for (var i = 0; entries.join(';').length < 1100; i++) entries.push('C:\\Tools\\' + String(i).padStart(31, '0'));
    var long = { type: 'REG_EXPAND_SZ', data: entries.join(';') };
    try {
      await uninstalled();
      await set_user_path(long);
      await silent_install(['/ADDTOPATH']);
      await assert_installed(install_dir);
      assert.deepEqual(await user_path(), long);
      assert.ok(install_log().indexOf('The user\'s PATH was left as it is (it is longer than the installer can ' +
        'rewrite). To run velunor-cli from any folder, add ' + dir + ' to it by hand.') >= 0, install_log().join('\n'));
      await uninstall_in_place();
      assert.deepEqual(await user_path(), long);
    } finally {
      await set_user_path(null);
    }
  });

  test('an interactive install leaves the PATH box unticked; the switch ticks it, and Finish adds the folder',
    async function () {
      var dir = windows_path(install_dir);
      var users = { type: 'REG_EXPAND_SZ', data: 'C:\\Tools' };
      try {
        // With the runtime there, no box holds the install.
        await set_runtime('machine', '120.0.2210.91');
        await uninstalled();
        await set_user_path(users);
        await interactive_install(null);
        assert.deepEqual(await user_path(), users, 'Return through the pages');

        await uninstalled();
        await set_user_path(users);
        await interactive_install(null, ['/ADDTOPATH']);
        assert.deepEqual(await user_path(), { type: 'REG_EXPAND_SZ', data: 'C:\\Tools;' + dir });
        var log = install_log();
        assert.equal(log[log.length - 1], 'Added ' + dir + ' to the user\'s PATH (HKCU\\Environment)',
                     'the finish page\'s line at the log\'s end');
      } finally {
        await set_runtime('machine', undefined);
        await set_user_path(null);
      }
    });

  test('changing the PATH tells running programs that the environment changed, and only then', async function () {
    var log = path.join(session.drive_c, 'settings.txt');
    fs.rmSync(log, { force: true });
    var listener = h.start(wine64, [setting_listener, windows_path(log)],
                           { env: env, cwd: home.empty, stdio: 'ignore' });
    // The broadcast is sent and answered before the installer goes on, so each run's lines are there at its end.
    function lines() { return fs.readFileSync(log, 'utf8').split('\n').filter(Boolean); }
    try {
      await h.wait_for('the listener\'s window', function () { return fs.existsSync(log) && lines()[0] === 'ready'; },
                       30000);
      await uninstalled();
      await set_user_path(null);
      await silent_install();
      assert.deepEqual(lines(), ['ready'], 'an install without the option');
      await silent_install(['/ADDTOPATH']);
      assert.deepEqual(lines(), ['ready', 'Environment'], 'the option');
      await silent_install(['/ADDTOPATH']);
      assert.deepEqual(lines(), ['ready', 'Environment'], 'the option again, with the folder there');
      await uninstall_in_place();
      assert.deepEqual(lines(), ['ready', 'Environment', 'Environment'], 'the uninstall');
    } finally {
      await h.stop(listener);
      await set_user_path(null);
    }
  });
});
