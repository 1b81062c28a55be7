// Resident memory of the program under test, read from /proc: the whole process tree (the program
// with its web processes) and the web content processes alone (what the page's work costs).

import fs from 'node:fs';

function processTree(rootPid) {
  const parents = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      parents.set(Number(entry), ppid);
    } catch {
      // The process ended meanwhile.
    }
  }
  const tree = new Set([rootPid]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const [pid, ppid] of parents) if (tree.has(ppid) && !tree.has(pid)) tree.add(pid) && (grew = true);
  }
  return tree;
}

/** Resident memory (KiB) of a process and all its descendants, and of the web content processes among them. */
export function treeMemoryKiB(rootPid) {
  let total = 0;
  let web = 0;
  for (const pid of processTree(rootPid)) {
    try {
      const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
      const rss = Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0);
      total += rss;
      if (/^Name:\s+WebKitWebProces/m.test(status)) web += rss;
    } catch {
      // Gone.
    }
  }
  return { total, web };
}

/** Resident memory (KiB) of a process and all its descendants. */
export const treeRssKiB = (rootPid) => treeMemoryKiB(rootPid).total;
