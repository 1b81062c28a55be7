// The test bench: a private X server with a window manager, temporary XDG folders, WebKitWebDriver,
// and sessions that start the program under test through the driver.

import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { Builder } from 'selenium-webdriver';

// The application name our program gives its automation sessions (kAutomationBrowserName).
const BROWSER_NAME = 'ombrelute';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitFor(test, timeoutMs, what) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (await test()) return;
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what}`);
}

const running = (child) => child.exitCode === null && child.signalCode === null;

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// E2E_DISPLAY_FROM keeps suites started side by side on one machine on display numbers of their own.
function freeDisplay() {
  const first = Number(process.env.E2E_DISPLAY_FROM) || 90;
  for (let number = first; number < first + 110; number += 1) {
    if (!fs.existsSync(`/tmp/.X11-unix/X${number}`) && !fs.existsSync(`/tmp/.X${number}-lock`)) return number;
  }
  throw new Error('no free X display number');
}

export class Bench {
  constructor(buildDir) {
    this.buildDir = path.resolve(buildDir);
    this.children = [];
  }

  async start() {
    this.root = fs.mkdtempSync(path.join(os.tmpdir(), 'ombrelute-e2e-'));
    const folder = (name, mode = 0o755) => {
      const dir = path.join(this.root, name);
      fs.mkdirSync(dir, { recursive: true, mode });
      return dir;
    };
    const display = freeDisplay();
    this.env = {
      ...process.env,
      DISPLAY: `:${display}`,
      XDG_DATA_HOME: folder('data'),
      XDG_CONFIG_HOME: folder('config'),
      XDG_CACHE_HOME: folder('cache'),
      XDG_RUNTIME_DIR: folder('runtime', 0o700),
      // No accessibility bus in the bench.
      NO_AT_BRIDGE: '1',
    };
    delete this.env.WAYLAND_DISPLAY;
    this.installOpener();
    await this.startSessionBus();
    this.spawn('Xvfb', [`:${display}`, '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], 'xvfb.log');
    await waitFor(() => fs.existsSync(`/tmp/.X11-unix/X${display}`), 10000, 'the X server');
    this.spawn('openbox', [], 'openbox.log');
    this.driverPort = await freePort();
    this.spawn('WebKitWebDriver', [`--port=${this.driverPort}`], 'webdriver.log');
    await waitFor(() => canConnect(this.driverPort), 10000, 'WebKitWebDriver');
  }

  // A private session bus, so the notification-area icon exports its menu where a test can reach it.
  async startSessionBus() {
    const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
      env: this.env,
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    this.children.push(bus);
    const address = await new Promise((resolve, reject) => {
      let text = '';
      bus.stdout.on('data', (chunk) => {
        text += chunk;
        if (text.includes('\n')) resolve(text.trim());
      });
      bus.on('error', reject);
      bus.on('exit', () => reject(new Error('dbus-daemon ended')));
    });
    this.env.DBUS_SESSION_BUS_ADDRESS = address;
  }

  // Calls a D-Bus method on the session bus and answers gdbus's text of the reply.
  busCall(destination, objectPath, method, ...args) {
    return execFileSync('gdbus', ['call', '--session', '--dest', destination, '--object-path', objectPath,
      '--method', method, '--', ...args], { env: this.env, encoding: 'utf8' });
  }

  // The bus name that exports `objectPath`, if any.
  busOwnerOf(objectPath) {
    const names = this.busCall('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.ListNames');
    for (const [, name] of names.matchAll(/'(:[0-9.]+)'/g)) {
      try {
        const xml = this.busCall(name, objectPath, 'org.freedesktop.DBus.Introspectable.Introspect');
        if (xml.includes('interface name=')) return name;
      } catch {
        // not this one
      }
    }
    return null;
  }

  // The system's default handler for web, mail and file addresses, in the bench's own XDG folders:
  // it only notes each address it is asked to open, in `openedLog`.
  installOpener() {
    this.openedLog = path.join(this.root, 'opened.txt');
    const script = path.join(this.root, 'opener.sh');
    fs.writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${this.openedLog}'\n`, { mode: 0o755 });
    const applications = path.join(this.env.XDG_DATA_HOME, 'applications');
    fs.mkdirSync(applications, { recursive: true });
    const types = ['x-scheme-handler/http', 'x-scheme-handler/https', 'x-scheme-handler/mailto',
      'x-scheme-handler/file', 'text/plain'];
    fs.writeFileSync(path.join(applications, 'e2e-opener.desktop'), [
      '[Desktop Entry]', 'Type=Application', 'Name=E2E opener', `Exec=${script} %u`, 'NoDisplay=true',
      `MimeType=${types.join(';')};`, ''].join('\n'));
    fs.writeFileSync(path.join(this.env.XDG_CONFIG_HOME, 'mimeapps.list'),
      ['[Default Applications]', ...types.map((type) => `${type}=e2e-opener.desktop`), ''].join('\n'));
  }

  opened() {
    return fs.existsSync(this.openedLog) ? fs.readFileSync(this.openedLog, 'utf8').split('\n').filter(Boolean) : [];
  }

  // Runs `binary` with `args` in the bench's environment and answers its exit code.
  runToEnd(binary, args, options = {}) {
    return new Promise((resolve, reject) => {
      const child = spawn(binary, args, { env: this.env, stdio: 'ignore', ...options });
      const timer = setTimeout(() => {
        child.kill('SIGKILL');
        reject(new Error(`${path.basename(binary)} did not end`));
      }, 15000);
      child.on('error', reject);
      child.on('exit', (code) => {
        clearTimeout(timer);
        resolve(code);
      });
    });
  }

  spawn(command, args, logName) {
    const log = fs.openSync(path.join(this.root, logName), 'a');
    const child = spawn(command, args, { env: this.env, stdio: ['ignore', log, log] });
    this.children.push(child);
    return child;
  }

  // Starts `binary` through the driver and answers the session. The program gets its own windows
  // to the session, "main" first.
  async session(binary, args = []) {
    const capabilities = {
      browserName: BROWSER_NAME,
      'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] },
    };
    const driver = await new Builder()
      .usingServer(`http://127.0.0.1:${this.driverPort}`)
      .withCapabilities(capabilities)
      .build();
    await driver.manage().setTimeouts({ script: 20000 });
    return driver;
  }

  // Starts the program `binary` through the driver behind a small wrapper script, so that a test
  // learns the program's own process id and exit code (the driver only knows the process it
  // started, and kills it when the session ends) and can give the program its own data folder.
  // The wrapper keeps waiting for the program in a subshell the driver does not know about, so the
  // exit code is recorded even when the driver has already killed the wrapper. `cpus` (a taskset
  // list such as "0,1") pins the program, and with it every process it starts, to those cores.
  async programSession(binary, { env = {}, args = [], cpus = null } = {}) {
    const run = new ProgramRun(this, binary, env);
    const command = cpus ? `taskset -c ${shellQuote(cpus)} ${shellQuote(binary)}` : shellQuote(binary);
    fs.writeFileSync(run.wrapper, [
      '#!/bin/sh',
      ...Object.entries(run.env).map(([key, value]) => `export ${key}=${shellQuote(value)}`),
      `( ${command} "$@" & echo $! > ${shellQuote(run.pidFile)}; wait $!; echo $? > ${shellQuote(run.exitFile)} ) &`,
      'wait',
      '',
    ].join('\n'), { mode: 0o755 });
    run.driver = await this.session(run.wrapper, args);
    await waitFor(() => run.pid() !== null, 10000, 'the program\'s process id');
    return run;
  }

  // Starts `binary` directly (no driver), with `env` added to the bench's environment. With `log`,
  // the program's standard error goes to that file.
  startProgram(binary, { env = {}, args = [], log = null } = {}) {
    const run = new ProgramRun(this, binary, env);
    const stdio = log ? ['ignore', 'ignore', fs.openSync(log, 'a')] : 'ignore';
    const child = spawn(binary, args, { env: { ...this.env, ...run.env }, stdio });
    run.child = child;
    child.on('exit', (code, signal) => fs.writeFileSync(run.exitFile, signal ? `signal ${signal}` : String(code)));
    fs.writeFileSync(run.pidFile, String(child.pid));
    return run;
  }

  // The whole window tree; a window destroyed while xwininfo walks the tree fails the walk, so a
  // failed walk is tried again.
  windowTree() {
    for (let attempt = 1; ; attempt += 1) {
      try {
        return execFileSync('xwininfo', ['-root', '-tree'], { env: this.env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
      } catch (error) {
        if (attempt >= 5) throw error;
      }
    }
  }

  // The X windows of process `pid` whose name is `name`: [{ id, width, height, x, y, mapped }].
  x11Windows(pid, name) {
    const tree = this.windowTree();
    const found = [];
    for (const [, id, windowName] of tree.matchAll(/^\s*(0x[0-9a-f]+) "([^"]*)"/gm)) {
      if (windowName !== name) continue;
      let owner;
      try {
        owner = execFileSync('xprop', ['-id', id, '_NET_WM_PID'], { env: this.env, encoding: 'utf8' });
      } catch {
        continue;
      }
      if (!new RegExp(`= ${pid}$`, 'm').test(owner)) continue;
      let info;
      try {
        info = execFileSync('xwininfo', ['-id', id], { env: this.env, encoding: 'utf8' });
      } catch {
        continue; // gone since the tree was read
      }
      const field = (label) => info.match(new RegExp(`${label}:\\s*(\\S+)`))?.[1];
      found.push({
        id,
        x: Number(field('Absolute upper-left X')),
        y: Number(field('Absolute upper-left Y')),
        width: Number(field('Width')),
        height: Number(field('Height')),
        mapped: field('Map State') === 'IsViewable',
      });
    }
    return found;
  }

  // Runs `body` with the window manager stopped, then starts it again: openbox keeps part of every
  // window on screen, and some checks need a window wholly off it.
  async withoutWindowManager(body) {
    const wm = this.children.find((child) => child.spawnargs[0] === 'openbox' && running(child));
    if (wm) {
      wm.kill('SIGTERM');
      await waitFor(() => !running(wm), 5000, 'the window manager to end');
    }
    try {
      return await body();
    } finally {
      this.spawn('openbox', [], 'openbox.log');
      await waitFor(() => /window id/.test(execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'],
        { env: this.env, encoding: 'utf8' })), 5000, 'the window manager back');
    }
  }

  // The size of the bench's screen in pixels.
  screenSize() {
    const info = execFileSync('xwininfo', ['-root'], { env: this.env, encoding: 'utf8' });
    return { width: Number(info.match(/Width:\s*(\d+)/)[1]), height: Number(info.match(/Height:\s*(\d+)/)[1]) };
  }

  // Clicks the notification-area menu item whose label matches `label` (a RegExp source) in the
  // menu the program exports on the bench's bus.
  async clickTrayItem(label, objectPath = '/org/ayatana/NotificationItem/main_tray/Menu') {
    let owner = null;
    await waitFor(() => (owner = this.busOwnerOf(objectPath)) !== null, 10000, 'the tray menu on the bus');
    const layout = this.busCall(owner, objectPath, 'com.canonical.dbusmenu.GetLayout', '0', '-1', '[]');
    const item = layout.match(new RegExp(`\\((\\d+), \\{[^}]*'label': <'(?:${label})'>`));
    if (!item) throw new Error(`no menu item ${label} in ${layout}`);
    try {
      this.busCall(owner, objectPath, 'com.canonical.dbusmenu.Event', item[1], 'clicked', '<0>', '0');
    } catch (error) {
      // A choice that ends the program (Quit) may end it before the menu's answer to the click leaves.
      if (!/NoReply/.test(String(error))) throw error;
    }
  }

  async stop() {
    const children = this.children.reverse();
    for (const child of children) {
      if (running(child)) child.kill('SIGTERM');
    }
    // A program the driver started may still be writing into the bench's folder for a moment after
    // its driver went, so the removal waits for the bench's own processes and retries while
    // something else still fills it. A folder left behind fails no test: it is only reported.
    await waitFor(() => !children.some(running), 5000, 'the bench processes to end').catch(() => {
      for (const child of children.filter(running)) child.kill('SIGKILL');
    });
    if (process.env.E2E_KEEP) return;
    try {
      fs.rmSync(this.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    } catch (error) {
      console.log(`# the bench's folder ${this.root} was left behind: ${error.message}`);
    }
  }
}

const shellQuote = (text) => `'${String(text).replace(/'/g, `'\\''`)}'`;

let runNumber = 0;

// One start of the program under test, with its own data folder (XDG_DATA_HOME), unless `env`
// names another.
export class ProgramRun {
  constructor(bench, binary, env) {
    runNumber += 1;
    this.bench = bench;
    this.binary = binary;
    this.folder = path.join(bench.root, `run-${runNumber}`);
    fs.mkdirSync(path.join(this.folder, 'data'), { recursive: true });
    // The run's own data folder hides the bench's; the bench's opener stays the default handler
    // through the data folders searched after it.
    const dataDirs = `${bench.env.XDG_DATA_HOME}:${bench.env.XDG_DATA_DIRS || '/usr/local/share:/usr/share'}`;
    this.env = { XDG_DATA_HOME: path.join(this.folder, 'data'), XDG_DATA_DIRS: dataDirs, ...env };
    this.wrapper = path.join(this.folder, 'program.sh');
    this.pidFile = path.join(this.folder, 'pid');
    this.exitFile = path.join(this.folder, 'exit');
    this.driver = null;
  }

  get appData() {
    return path.join(this.env.XDG_DATA_HOME, 'com.ombrelute.app');
  }

  pid() {
    const text = fs.existsSync(this.pidFile) ? fs.readFileSync(this.pidFile, 'utf8').trim() : '';
    return text ? Number(text) : null;
  }

  // The program's exit code once it has ended (a string "signal X" when a signal ended it), else null.
  exitCode() {
    const text = fs.existsSync(this.exitFile) ? fs.readFileSync(this.exitFile, 'utf8').trim() : '';
    if (!text) return null;
    return /^\d+$/.test(text) ? Number(text) : text;
  }

  alive() {
    const pid = this.pid();
    if (pid === null || this.exitCode() !== null) return false;
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      return !/^\d+ \(.*\) Z /.test(stat);
    } catch {
      return false;
    }
  }

  // Waits for the program to end by itself and answers its exit code.
  async ended(timeoutMs = 10000) {
    await waitFor(() => this.exitCode() !== null, timeoutMs, 'the program to end');
    return this.exitCode();
  }

  // The perf log's messages (without their time stamps).
  perfLines() {
    const file = path.join(this.appData, 'logs', 'perf.log');
    if (!fs.existsSync(file)) return [];
    return fs.readFileSync(file, 'utf8').split('\n').filter(Boolean).map((line) => line.replace(/^\S+ \S+ /, ''));
  }

  // Ends the session and the program, whatever state they are in.
  async stop() {
    if (this.driver) await this.driver.quit().catch(() => {});
    this.driver = null;
    const pid = this.pid();
    if (pid === null) return;
    for (const [signal, waitMs] of [['SIGTERM', 5000], ['SIGKILL', 5000]]) {
      if (!this.alive()) return;
      try {
        process.kill(pid, signal);
      } catch {
        return;
      }
      await waitFor(() => !this.alive(), waitMs, 'the program to stop').catch(() => {});
    }
  }
}

function canConnect(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.on('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.on('error', () => resolve(false));
  });
}

// A group of tests that share one run of the program under the driver: `makeTests(session)` gets
// an object whose `run` (a ProgramRun) is set before the first test runs.
// `options.cpus` pins the program to those cores (see Bench.programSession).
export function programGroup(bench, name, makeTests, { cpus = null } = {}) {
  const binary = path.join(bench.buildDir, 'src/app/ombrelute');
  const session = { run: null };
  return {
    name,
    available: fs.existsSync(binary),
    before: async () => {
      session.run = await bench.programSession(binary, { cpus });
    },
    after: async () => {
      if (session.run) await session.run.stop();
    },
    tests: makeTests(session),
  };
}

// Runs `body` while a busy loop spins on each of the cores `cpus` (a list of core numbers), as
// other programs keeping a machine busy would; the loops end with it, however it ends.
export async function withBusyCores(cpus, body) {
  const loops = cpus.map((cpu) => spawn('taskset', ['-c', String(cpu), process.execPath, '-e', 'for (;;) {}'], { stdio: 'ignore' }));
  try {
    return await body();
  } finally {
    for (const loop of loops) loop.kill('SIGKILL');
  }
}

// Runs `body` in the page as an async function and answers what it returns; a throw in the page
// comes back as { error }.
export async function inPage(driver, body, ...args) {
  const result = await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 1, -1);
     (async (...args) => { ${body} })(...args).then(
       (value) => done({ value }),
       (error) => done({ error: typeof error === 'string' ? error : String(error && error.message || error) }));`,
    null,
    ...args,
  );
  return result;
}

// Clicks, in the page, the first element matching `selector` once it is there: a view may draw
// its content a frame after it is chosen (the board's list views start their clock then), so a
// click sent the moment it shows could find nothing.
export async function clickWhenShown(driver, selector, timeoutMs = 3000) {
  const click = `const element = document.querySelector(${JSON.stringify(selector)});
    if (!element) return false;
    element.click();
    return true;`;
  await waitFor(async () => (await inPage(driver, click)).value === true, timeoutMs, `${selector} to click`);
}

// The board's views, in the order of its sidebar.
export const BOARD_VIEWS = ['inbox', 'today', 'todos-today', 'todos-upcoming', 'todos-done', 'notes-recent', 'notes-history', 'trays-recent', 'trays-history'];

// Shows `view` on the board whose page the driver is on, clicking its sidebar entry until it
// shows: a click within 50 ms of a drag's end is swallowed on purpose (the drag library keeps the
// release from counting as a click).
export async function chooseBoardView(driver, view) {
  const current = () => driver.executeScript('return document.querySelector("[data-integrated-board]")?.getAttribute("data-board-view")');
  await waitFor(async () => {
    if ((await current()) === view) return true;
    await inPage(driver, `const order = ${JSON.stringify(BOARD_VIEWS)};
      const buttons = [...document.querySelectorAll('nav[aria-label] button:not([aria-expanded]):not([aria-label])')];
      buttons[order.indexOf(${JSON.stringify(view)})].click();`);
    return (await current()) === view;
  }, 3000, `the board view ${view}`);
}

// Opens the integrated board window from the main window's page, as the panel does, and answers
// the handles of both; the driver stays on the main window.
export async function openBoardWindow(driver, options = {}) {
  const mainHandle = await driver.getWindowHandle();
  const created = await inPage(driver, `return await window.__OMBRELUTE_IPC__.invoke('plugin:webview|create_webview_window',
    ${JSON.stringify({ options: { label: 'integrated-board', url: '/integrated-board', ...options } })});`);
  if (created.error) throw new Error(`the board window was not created: ${created.error}`);
  let boardHandle;
  await waitFor(async () => {
    boardHandle = (await driver.getAllWindowHandles()).find((handle) => handle !== mainHandle);
    return Boolean(boardHandle);
  }, 10000, 'the board window');
  return { mainHandle, boardHandle };
}

// The current snapshot envelope of a data domain in a program run's data folder, or null when there
// is none yet or it is caught between the write and the rename of a replacement.
export function readSnapshot(run, domain) {
  const file = path.join(run.appData, 'data-backup', 'current', `${domain}.json`);
  if (!fs.existsSync(file)) return null;
  try {
    return JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch {
    return null;
  }
}

export { sleep, waitFor };
