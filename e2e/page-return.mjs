// What the checks of a window's page coming back share: the web processes the program starts, the
// shell's own log lines, and whether a window draws its page on screen.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { inPage, openBoardWindow, sleep, waitFor } from './harness.mjs';
import { webProcesses } from './program-board.tests.mjs';
import { panelWindow } from './program-quit.tests.mjs';
import { BOARD_OPTIONS } from './program-tray-import-safety.tests.mjs';

// The state letters of a process's threads and the processor time they have used, in ticks.
function threadStates(pid) {
  const states = [];
  let ticks = 0;
  for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
    const fields = fs.readFileSync(`/proc/${pid}/task/${task}/stat`, 'utf8').replace(/^.*\) /s, '').split(' ');
    states.push(fields[0]);
    ticks += Number(fields[11]) + Number(fields[12]);
  }
  return { states, ticks };
}

// Catches `count` web processes the program starts besides those in `known` at the moment they
// have started and wait for the program. The program is stopped as soon as they show, and the new
// processes, which need the program for everything after telling it who they are, then run until
// they sleep with all their threads for a second. WebKit ends the whole program when a web process
// ends before it has said who it is, so only a process caught this way may be ended, and a load the
// program asked of it can then not have committed, however slow the machine. Answers the new
// processes and a function that lets the program go on.
export async function catchNewWebProcesses(run, known, count) {
  const program = run.pid();
  let caught = [];
  await waitFor(() => (caught = webProcesses(program).filter((pid) => !known.includes(pid))).length >= count, 20000,
    `${count} new web processes`);
  process.kill(program, 'SIGSTOP');
  const resume = () => process.kill(program, 'SIGCONT');
  try {
    const last = new Map();
    let still = 0;
    await waitFor(() => {
      const now = caught.map(threadStates);
      const asleep = now.every(({ states, ticks }, i) => states.every((state) => state === 'S') && ticks === last.get(i));
      now.forEach(({ ticks }, i) => last.set(i, ticks));
      still = asleep ? still + 1 : 0;
      return still >= 20;
    }, 60000, 'the new web processes waiting for the program');
  } catch (error) {
    resume();
    throw error;
  }
  return { pids: caught, resume };
}

// Looks at the screen and the shell's log for the checks of one program run (`session.run`).
// `shellLog`: where the program's standard error goes; under the driver, the driver's log.
export function pageWatch(bench, session, artifacts, shellLog = path.join(bench.root, 'webdriver.log')) {
  // The shell's own lines since `from`.
  const logSize = () => fs.statSync(shellLog).size;
  const shellLines = (from) => fs.readFileSync(shellLog, 'utf8').slice(from).split('\n')
    .map((line) => line.match(/(the page of window .*)$/)?.[1]).filter(Boolean);
  // The colours the screen shows in `box`: one while a window shows its empty background.
  const coloursIn = (box, name) => {
    fs.mkdirSync(artifacts, { recursive: true });
    const file = path.join(artifacts, name);
    execFileSync('import', ['-window', 'root', '-crop', `${box.width}x${box.height}+${box.x}+${box.y}`, '+repage', file], { env: bench.env });
    return Number(execFileSync('identify', ['-format', '%k', file], { env: bench.env, encoding: 'utf8' }));
  };
  // Waits until `boxOf()` (a window's part, on screen) shows its page: more than a background.
  const drawn = async (boxOf, name, timeoutMs = 60000) => {
    let colours = 0;
    await waitFor(() => {
      const box = boxOf();
      return Boolean(box?.mapped) && (colours = coloursIn(box, name)) > 64;
    }, timeoutMs, `${name} drawn`).catch(() => assert.fail(`${name}: ${colours} colours; ${shellLines(0).join(' | ')}`));
  };
  // The screen as a user with a compositor sees it: transparent windows show what is below them.
  const composited = async (name) => {
    fs.mkdirSync(artifacts, { recursive: true });
    const compositor = bench.spawn('xcompmgr', ['-n'], `xcompmgr-${name}.log`);
    try {
      await sleep(1500);
      execFileSync('import', ['-window', 'root', path.join(artifacts, `${name}.png`)], { env: bench.env });
    } finally {
      compositor.kill();
    }
  };
  const boardX = () => bench.x11Windows(session.run.pid(), BOARD_OPTIONS.title)[0] ?? null;
  // The panel's page where the panel opens, once the pointer at the screen's right edge opened it.
  const panelDrawn = async (name, timeoutMs) => {
    const { width, height } = bench.screenSize();
    execFileSync('xdotool', ['mousemove', String(width - 8), String(Math.round(height / 2))], { env: bench.env });
    await drawn(() => {
      const panel = panelWindow(bench, session.run);
      return panel && { ...panel, x: panel.x + panel.width - 280, width: 280 };
    }, name, timeoutMs);
  };
  // Both windows draw their pages: the board where it stands (its left part, which the panel
  // never covers), the panel opened by its handle; then the screen as a compositor shows it.
  const bothDrawn = async (name) => {
    await drawn(() => boardX() && { ...boardX(), width: 400 }, `${name}-board.png`);
    await panelDrawn(`${name}-panel.png`);
    await composited(name);
  };
  // The board shown beside the panel, the driver on the panel. Answers the handles of both and a
  // wait until both pages have lasted: an end less than 10 s after a page's load counts as a quick
  // one, and the board's load was asked before its window showed.
  const showBoard = async () => {
    const opened = await openBoardWindow(session.run.driver, BOARD_OPTIONS);
    await inPage(session.run.driver, "await window.__OMBRELUTE_IPC__.invoke('focus_integrated_board_window');");
    await waitFor(() => boardX()?.mapped, 5000, 'the board on screen');
    const shownAt = Date.now();
    return { ...opened, lasted: () => sleep(Math.max(0, shownAt + 10500 - Date.now())) };
  };
  return { logSize, shellLines, coloursIn, drawn, composited, boardX, panelDrawn, bothDrawn, showBoard };
}
