// Reports what the page sees of the shell to the test through zarvo_test_report.
const shell = window.__ZARVO_SHELL__;
const report = (entry) => shell.invoke('zarvo_test_report', entry);
const text = (e) => (typeof e === 'string' ? e : String(e && e.message ? e.message : e));

window.addEventListener('keydown', (e) => {
  report({ kind: 'key', key: e.key, ctrl: e.ctrlKey, shift: e.shiftKey, trusted: e.isTrusted });
  // Ctrl+W ends the program the way the page's close routine does.
  if (e.ctrlKey && e.key === 'w') report({ kind: 'quitting' }).then(() => shell.invoke('quit_zarvo_pdf', {}));
});

async function start() {
  // Subscribe first, then drain the launch queue.
  await shell.listen('zarvo-pdf-open-files', (d) => report({ kind: 'event', payload: d.payload }));
  const paths = await shell.invoke('take_pending_pdf_paths', {});
  await report({ kind: 'drain', paths, label: shell.windowLabel });

  const checks = {};
  try {
    await shell.invoke('Take_pending_pdf_paths', {});
    checks.notFound = 'no error';
  } catch (e) {
    checks.notFound = text(e);
  }
  try {
    await shell.invoke('read_pdf_path', {});
    checks.missingKey = 'no error';
  } catch (e) {
    checks.missingKey = text(e);
  }
  const sample = new Uint8Array(300000);
  for (let i = 0; i < sample.length; i++) sample[i] = (i * 7 + 3) & 255;
  const raw = await shell.invoke('zarvo_test_echo', { bytes: sample, as: 'raw' });
  const listed = await shell.invoke('zarvo_test_echo', { bytes: Array.from(sample.subarray(0, 1000)), as: 'json' });
  const same = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);
  checks.rawIsBuffer = raw instanceof ArrayBuffer;
  checks.rawSame = same(new Uint8Array(raw), sample);
  checks.jsonSame = same(new Uint8Array(listed), sample.subarray(0, 1000));
  try {
    await shell.invoke('zarvo_test_echo', { bytes: [1, 256] });
    checks.byte256 = 'no error';
  } catch (e) {
    checks.byte256 = text(e);
  }
  checks.cryptoSubtle = typeof crypto !== 'undefined' && !!crypto.subtle;
  try {
    const w = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
    checks.moduleWorker = await new Promise((resolve) => {
      w.onmessage = (m) => resolve(m.data);
      w.onerror = () => resolve('worker failed');
      setTimeout(() => resolve('worker timed out'), 5000);
    });
  } catch (e) {
    checks.moduleWorker = text(e);
  }
  checks.dynamicImport = (await import('./dynamic.js')).value;
  await report({ kind: 'checks', checks });
}

// In the print window: the document hand-off, the caller checks of this window, the printers, a
// print job when the test's queue is there, then the window closes itself.
async function printWindow() {
  await report({ kind: 'print-window', search: location.search });
  let info;
  for (let i = 0; i < 200; i++) {
    info = await shell.invoke('print_document_info', {});
    if (info.ready || info.error) break;
    await new Promise((r) => setTimeout(r, 100));
  }
  if (info.name === 'Properties.pdf') return printerProperties();
  const bytes = await shell.invoke('take_print_job', {});
  const refusals = {};
  for (const [name, args] of [['set_print_document', new Uint8Array([37, 80, 68, 70, 45])], ['open_print_preview', { name: 'x', theme: 'light' }], ['fail_print_document', { jobId: 'x', error: 'e' }]]) {
    try {
      await shell.invoke(name, args, { headers: { 'x-zarvo-print-job': 'x' } });
      refusals[name] = 'no error';
    } catch (e) {
      refusals[name] = text(e);
    }
  }
  const printers = await shell.invoke('native_printers', {});
  await report({ kind: 'print-document', info, size: bytes.byteLength, refusals, printers });
  if (printers.some((p) => p.name === 'zarvo-pdf')) {
    const progress = [];
    await shell.listen('native-print-progress', (e) => progress.push(e.payload));
    const settings = { printer: 'zarvo-pdf', paper: 9, landscape: false, color: true, duplex: 1, tray: null, scale: 'fit', percent: 100, copies: 2, copiesPerSheet: 1, layoutMode: 'single', collate: true, pages: [1], resolutionDpi: 150 };
    const layout = await shell.invoke('native_print_layout', { settings });
    let job;
    try {
      job = await shell.invoke('native_print_pdf', { settings });
    } catch (e) {
      job = text(e);
    }
    await report({ kind: 'printed', job, progress, layout });
  }
  await report({ kind: 'print-window-states', windows: await shell.invoke('zarvo_test_windows', {}) });
  await shell.invoke('close_print_preview', {});
}

// The printer properties dialog, answered by the test: cancelled first, then accepted.
async function printerProperties() {
  const settings = { printer: 'zarvo-pdf', paper: 9, landscape: true, color: true, duplex: 1, tray: null, scale: 'fit', percent: 100, copies: 1, copiesPerSheet: 1, layoutMode: 'single', collate: true, pages: [1], resolutionDpi: 300 };
  const plain = await shell.invoke('native_printer_capabilities', { printer: 'zarvo-pdf' });
  await report({ kind: 'properties-open', step: 'cancel' });
  const cancelled = await shell.invoke('native_printer_properties', { settings });
  await report({ kind: 'properties-open', step: 'accept' });
  const accepting = shell.invoke('native_printer_properties', { settings });
  // The dialog can be accepted once it has listed the scheduler's printers and read the chosen one
  // (asked for a minute at the most).
  for (let i = 0; i < 1200; i++) {
    const windows = await shell.invoke('zarvo_test_windows', {});
    if (windows.some((w) => w.title === 'Printer properties' && w.visible && w.accepts)) {
      await report({ kind: 'properties-ready' });
      break;
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  const accepted = await accepting;
  const after = await shell.invoke('native_printer_capabilities', { printer: 'zarvo-pdf' });
  await report({ kind: 'properties', plain, cancelled, accepted, after });
  await shell.invoke('close_print_preview', {});
}

if (shell.windowLabel === 'print-preview') printWindow().catch((e) => report({ kind: 'failure', error: text(e) }));
else start().catch((e) => report({ kind: 'failure', error: text(e) }));
