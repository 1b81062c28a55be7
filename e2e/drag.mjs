// Drags from the X11 drag source (programs/drag_source.c) onto a point of the screen, with xdotool
// moving the pointer as a user would: press on the source, move in steps, release on the target.

import { execFileSync, spawn } from 'node:child_process';
import path from 'node:path';
import { sleep, waitFor } from './harness.mjs';

export function dragSourcePath(bench) {
  return path.join(bench.buildDir, 'e2e/programs/ombrelute_drag_source');
}

// A drag source showing its window (at `at`, its top-left corner, or at 20,20), to drag from with
// dragOnto. `sourceArgs`: ['--files', path...] or ['--text', plain, html]. Two sources can stand
// side by side, so that a second drag can start the moment the first ends.
export function startDragSource(bench, sourceArgs, at = null) {
  const args = at ? ['--at', at.x, at.y, ...sourceArgs] : sourceArgs;
  const child = spawn(dragSourcePath(bench), args.map(String), { env: bench.env, stdio: ['ignore', 'pipe', 'inherit'] });
  let output = '';
  child.stdout.on('data', (chunk) => { output += chunk; });
  return {
    output: () => output,
    // The screen point to press on, once the window is shown.
    async point() {
      await waitFor(() => /ready -?\d+ -?\d+/.test(output), 10000, 'the drag source');
      const [, x, y] = output.match(/ready (-?\d+) (-?\d+)/).map(Number);
      return { x, y };
    },
    // The source keeps serving its data a little after the drag ends; then it goes.
    end() {
      setTimeout(() => child.kill(), 3000).unref();
    },
  };
}

// Drags from `source` (a started source, or the arguments of one) to the screen point `to`, and
// resolves, when the drag has ended, to what the source was told: { succeeded } (the target
// reported the drop taken) and `failed` (GtkDragResult's nick when the drag failed, else null).
// `beforeRelease`, when given, is awaited while the pointer rests on the target with the button
// still held, as a user who waits a moment before letting go. `enterFrom`, when given, is where the
// steps end instead; after a rest there (and `beforeLastMove()`, when given) one last move goes to
// `to`, so that the drag's last move is the one that enters what lies at `to`. `afterRelease()`,
// when given, is awaited as soon as the button is up.
export async function dragOnto(bench, source, to, { beforeRelease, enterFrom, beforeLastMove, afterRelease } = {}) {
  const xdotool = (...args) => execFileSync('xdotool', args.map(String), { env: bench.env });
  const started = Array.isArray(source) ? startDragSource(bench, source) : source;
  try {
    const { x, y } = await started.point();
    xdotool('mousemove', x, y);
    await sleep(200);
    xdotool('mousedown', 1);
    // A drag starts once the pointer has moved a few pixels with the button held.
    const via = enterFrom ?? to;
    for (let step = 1; step <= 20; step += 1) {
      xdotool('mousemove', Math.round(x + ((via.x - x) * step) / 20), Math.round(y + ((via.y - y) * step) / 20));
      await sleep(40);
    }
    if (enterFrom) {
      await sleep(300);
      if (beforeLastMove) await beforeLastMove();
      xdotool('mousemove', to.x, to.y);
    }
    await sleep(300);
    try {
      if (beforeRelease) await beforeRelease();
    } finally {
      xdotool('mouseup', 1);
      if (afterRelease) await afterRelease();
    }
    // The source hears how the drop went once the page has answered, which a busy page does late.
    await waitFor(() => started.output().includes('drag-end'), 60000, 'the end of the drag');
    return {
      succeeded: /drag-end succeeded=1/.test(started.output()),
      failed: started.output().match(/drag-failed (\S+)/)?.[1] ?? null,
    };
  } finally {
    started.end();
  }
}

// A mouse drag inside the program as a user makes it: press, move in steps, pause, then
// `whileHeld()` (when given) with the button still down, and release.
export async function mouseDrag(bench, from, to, whileHeld = async () => {}) {
  const xdotool = (...args) => execFileSync('xdotool', args.map(String), { env: bench.env });
  xdotool('mousemove', from.x, from.y);
  await sleep(150);
  xdotool('mousedown', 1);
  try {
    for (let step = 1; step <= 12; step += 1) {
      xdotool('mousemove', from.x + Math.round(((to.x - from.x) * step) / 12), from.y + Math.round(((to.y - from.y) * step) / 12));
      await sleep(40);
    }
    await sleep(250);
    await whileHeld();
  } finally {
    xdotool('mouseup', 1);
  }
  await sleep(300);
}

// Moves a window by a drag region of its page with the real pointer: press at `from`, then hold
// the button and go on moving, as a user does, until `moved()` holds; release. The page asks for
// the window move only once it has seen the pointer leave the press, which a busy machine may take
// a while to do. The pointer swings between two points away from the press, so the window ends
// moved however many moves it took; the swing is wider than the window manager's resistance at the
// screen's edges (20 px), which holds a docked window where it is.
export async function dragWindowBy(bench, from, moved, what) {
  const xdotool = (...args) => execFileSync('xdotool', args.map(String), { env: bench.env });
  xdotool('mousemove', from.x, from.y);
  await sleep(200);
  xdotool('mousedown', 1);
  try {
    let step = 0;
    await waitFor(async () => {
      step += 1;
      const far = 1 + (step % 2);
      xdotool('mousemove', from.x - far * 50, from.y + far * 25);
      await sleep(40);
      return moved();
    }, 10000, what);
  } finally {
    xdotool('mouseup', 1);
  }
}

// The screen point of an element's centre in a page whose window stands at `windowOf()` (an X
// window of `Bench.x11Windows`), the element scrolled into view first.
export async function screenPointOf(driver, selector, windowOf) {
  const box = await driver.executeScript(`const element = document.querySelector(arguments[0]);
    if (!element) return null;
    element.scrollIntoView({ block: 'center' });
    const rect = element.getBoundingClientRect();
    return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2, dpr: window.devicePixelRatio };`, selector);
  if (!box) throw new Error(`no element ${selector}`);
  await sleep(150);
  const window = windowOf();
  return { x: window.x + Math.round(box.x * box.dpr), y: window.y + Math.round(box.y * box.dpr) };
}

// The middle of the program's shown panel window.
export function panelMiddle(bench, run) {
  const panel = bench.x11Windows(run.pid(), 'Ombrelute').find((window) => window.mapped);
  if (!panel) throw new Error('the panel window is not shown');
  return { x: panel.x + Math.round(panel.width / 2), y: panel.y + Math.round(panel.height / 2) };
}

// Pins the panel open, as a user does before dragging into it: while closed, the window lets the
// pointer (and a drag) through everywhere but its handle, and a drag that takes the focus elsewhere
// closes an unpinned panel. Hovering the handle opens the panel; a click on it pins it.
export async function pinPanelOpen(bench, driver) {
  const label = () => driver.executeScript(`return document.querySelector('[data-ombrelute-handle]')?.getAttribute('aria-label') ?? null;`);
  const { width, height } = bench.screenSize();
  const xdotool = (...args) => execFileSync('xdotool', args.map(String), { env: bench.env });
  xdotool('mousemove', width - 8, Math.round(height / 2));
  await waitFor(async () => /^(Close|Unpin) Ombrelute$/.test(await label()), 4000, 'the panel open');
  if ((await label()) === 'Close Ombrelute') xdotool('click', 1);
  await waitFor(async () => (await label()) === 'Unpin Ombrelute', 4000, 'the panel pinned');
}
