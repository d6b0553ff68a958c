// What the package's suites share: the assembled package, the tarball, the small-memory package, velunor-cli,
// and running it.
'use strict';

const { execFileSync, spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

function setting(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the suites through ctest (build/js/tests)`);
  return value;
}

const package_dir = () => setting('VELUNOR_PACKAGE');
const tarball = () => setting('VELUNOR_TARBALL');
// The same package over a module whose memory stops at 32 MiB.
const small_package_dir = () => setting('VELUNOR_SMALL_PACKAGE');
const cli = () => setting('VELUNOR_CLI');
// js/node_modules: typescript and @duckdb/node-api, the suites' own dependencies.
const js_modules = path.join(__dirname, '..', 'node_modules');

// velunor-cli's standard output for the arguments; throws with its standard error when it fails (check's
// status 1, an invalid number among them, is no failure).
function run_cli(args, input) {
  const r = spawnSync(cli(), args, { input, encoding: 'utf8', maxBuffer: 1 << 30 });
  if (r.status !== 0 && !(r.status === 1 && args[0] === 'check'))
    throw new Error(`velunor-cli ${args.join(' ')}: status ${r.status}: ${r.stderr}`);
  return r.stdout;
}

// velunor-cli's standard error and status for arguments it rejects.
function cli_failure(args) {
  const r = spawnSync(cli(), args, { encoding: 'utf8' });
  return { status: r.status, stderr: r.stderr };
}

// A new project in a temporary folder with the tarball installed offline, as a user installs it; the caller removes
// the folder.
function installed_project(name) {
  const project = fs.mkdtempSync(path.join(os.tmpdir(), `velunor-${name}-`));
  fs.writeFileSync(path.join(project, 'package.json'), JSON.stringify({ name: 'user-project', private: true }));
  fs.copyFileSync(tarball(), path.join(project, path.basename(tarball())));
  execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', `./${path.basename(tarball())}`],
               { cwd: project, stdio: 'pipe' });
  return project;
}

async function loaded() {
  const velunor = require(package_dir());
  await velunor.init();
  return velunor;
}

// A new instance of a package and its module, so that what one test does to a module's memory stays its own.
async function fresh(dir) {
  const file = require.resolve(dir);
  delete require.cache[file];
  const velunor = require(file);
  delete require.cache[file];
  await velunor.init();
  return velunor;
}

module.exports = { package_dir, tarball, small_package_dir, cli, js_modules, run_cli, cli_failure, installed_project,
                   loaded, fresh };
