// Resident memory of a process tree from /proc, for the viewer benchmark's Chromium side: sampled
// every 50 ms while a measurement runs, the peak of the summed proportional set size (Pss, shared
// pages split between the processes that map them, so the sum is what the tree costs) and of the
// summed VmRSS, and the sum of VmHWM (each process's own peak RSS) when it stops.

import { readdirSync, readFileSync } from 'node:fs';

function read(path) {
  try {
    return readFileSync(path, 'utf8');
  } catch {
    return null;
  }
}

function field(text, name) {
  const m = new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(text);
  return m ? Number(m[1]) : 0;
}

/** The pid and status text of every live descendant of root (not root itself). */
function descendants(root) {
  const parent = new Map();
  const texts = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const text = read(`/proc/${name}/status`);
    if (!text) continue;
    parent.set(Number(name), field(text, 'PPid'));
    texts.set(Number(name), text);
  }
  const out = [];
  for (const [pid, text] of texts) {
    for (let p = parent.get(pid); p; p = parent.get(p)) {
      if (p === root) {
        out.push({ pid, text });
        break;
      }
    }
  }
  return out;
}

/** Starts sampling the descendants of root; stop() answers { peakPssKb, peakRssKb, hwmKb, processes }. */
export function sampleTreeMemory(root = process.pid, intervalMs = 50) {
  let peakPssKb = 0;
  let peakRssKb = 0;
  const sample = () => {
    let pss = 0;
    let rss = 0;
    for (const { pid, text } of descendants(root)) {
      pss += field(read(`/proc/${pid}/smaps_rollup`) ?? '', 'Pss');
      rss += field(text, 'VmRSS');
    }
    peakPssKb = Math.max(peakPssKb, pss);
    peakRssKb = Math.max(peakRssKb, rss);
  };
  sample();
  const timer = setInterval(sample, intervalMs);
  return {
    stop() {
      clearInterval(timer);
      sample();
      const list = descendants(root);
      return { peakPssKb, peakRssKb, hwmKb: list.reduce((s, { text }) => s + field(text, 'VmHWM'), 0), processes: list.length };
    },
  };
}
