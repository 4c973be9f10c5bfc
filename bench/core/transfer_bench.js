// Run in the main window of zarvo-pdf-testshell by transfer_bench.py: waits for its first step
// {mode, path, out, rounds}, then `rounds` times reads `path` with read_pdf_path and saves the
// bytes over `out` with save_pdf_path, and reports {kind: "bench", times: {read: [ms], save: [ms]}}.
// Before each round it reports {kind: "round", round: i} and waits for the next step, so that the
// benchmark can take the processes' memory level first.
// Mode "descriptor" calls the commands through the bridge, as the application does; mode "scheme"
// sends the same calls as fetch requests without descriptors, the way the bridge sent them
// before the descriptor carriage (one contiguous body: u32 JSON length, JSON, bytes).
(function () {
  'use strict';
  const shell = window.__ZARVO_SHELL__;
  const report = (entry) => shell.invoke('zarvo_test_report', entry);
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  async function schemeRead(path) {
    const response = await fetch('/__zarvo/ipc/read_pdf_path', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ path }),
    });
    if (response.headers.get('x-zarvo-answer') !== 'bytes') throw await response.text();
    return await response.arrayBuffer();
  }

  async function schemeSave(path, bytes) {
    const json = new TextEncoder().encode(JSON.stringify({ path, bytes: { $zarvoBytes: 0 } }));
    const body = new Uint8Array(4 + json.length + bytes.length);
    new DataView(body.buffer).setUint32(0, json.length, true);
    body.set(json, 4);
    body.set(bytes, 4 + json.length);
    const response = await fetch('/__zarvo/ipc/save_pdf_path', {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-zarvo-parts', 'x-zarvo-parts': String(bytes.length) },
      body,
    });
    if (response.headers.get('x-zarvo-answer') === 'error') throw JSON.parse(await response.text());
  }

  const carriages = {
    descriptor: {
      read: (path) => shell.invoke('read_pdf_path', { path }),
      save: (path, bytes) => shell.invoke('save_pdf_path', { path, bytes }),
    },
    scheme: { read: schemeRead, save: schemeSave },
  };

  // The benchmark's next step from zarvo_test_inbox (it sends one at a time).
  async function nextStep() {
    for (;;) {
      const steps = await shell.invoke('zarvo_test_inbox', {});
      if (steps.length) return steps[0];
      await sleep(50);
    }
  }

  async function run(step) {
    const carriage = carriages[step.mode];
    const times = { read: [], save: [] };
    for (let i = 0; i < step.rounds; i++) {
      await report({ kind: 'round', round: i });
      await nextStep();
      let t = performance.now();
      let answer = await carriage.read(step.path);
      times.read.push(performance.now() - t);
      t = performance.now();
      await carriage.save(step.out, new Uint8Array(answer));
      times.save.push(performance.now() - t);
      answer = null;
      await sleep(200);
    }
    return times;
  }

  (async function () {
    const step = await nextStep();
    try {
      await report({ kind: 'bench', times: await run(step) });
    } catch (e) {
      await report({ kind: 'bench', error: String(e && e.message ? e.message : e) });
    }
  })();
})();
