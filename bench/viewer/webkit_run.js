// The viewer benchmark inside the real program's page (WebKitGTK). webkit_bench.py puts it in
// $ZARVO_TEST_SCRIPT after window.__viewerBenchConfig, probe.js and, for the reference, the bare
// pdf.js bundle; it runs before the page's own scripts. The heartbeat starts when the app mounts.
// window.__viewerBenchConfig.mode:
//   open       the program was started with the document: page 1's canvas appearing;
//   empty      started without a document: the end of start-up (.app[data-started]);
//   reference  started without a document: after start-up, bare pdf.js on the document.
// It reports once through zarvo_test_report as { kind: 'viewerBench', ... }; the *Epoch fields are
// wall-clock milliseconds, so the driver can count from its own start of the program.
(function () {
  'use strict';
  const cfg = window.__viewerBenchConfig;
  const bench = window.__viewerBench;
  const epoch = (t) => (t === null ? null : performance.timeOrigin + t);
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const report = (fields) => window.__ZARVO_SHELL__.invoke('zarvo_test_report', Object.assign({ kind: 'viewerBench', mode: cfg.mode }, fields));

  async function run() {
    const mounted = await bench.when('.app', cfg.timeoutMs);
    if (mounted === null) return report({ error: 'the app did not mount' });
    bench.begin();
    if (cfg.mode === 'open') {
      const first = await bench.firstPage(cfg.timeoutMs);
      await pause(cfg.settleMs);
      return report(Object.assign(first, { firstPageEpoch: epoch(first.at ?? null), drawn: bench.drawn() }));
    }
    const ready = await bench.when('.app[data-started=true]', cfg.timeoutMs);
    const startUp = Object.assign(bench.end(ready ?? undefined), { readyEpoch: epoch(ready) });
    if (ready === null) return report(Object.assign(startUp, { error: 'start-up did not finish' }));
    await pause(cfg.settleMs);
    if (cfg.mode === 'empty') return report(startUp);
    bench.begin();
    try {
      const reference = await window.__viewerBenchReference(cfg.path, cfg.width, cfg.height);
      return report(Object.assign(bench.end(), reference));
    } catch (e) {
      return report(Object.assign(bench.end(), { error: String(e) }));
    }
  }
  run().catch((e) => report({ error: String(e) }));
})();
