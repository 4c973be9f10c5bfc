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

start().catch((e) => report({ kind: 'failure', error: text(e) }));
